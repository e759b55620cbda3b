// A few megabytes of business-mail-like Japanese for the encoder benchmarks: kanji, hiragana and
// katakana with ASCII names and numbers, punctuation and short lines, in code page 932 or UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

// Builds at least size bytes of UTF-8 from phrases picked by a seeded linear congruential step, so
// equal sizes always give equal text; the result can overshoot size by up to one phrase and a
// newline.
inline std::string japanese_text_utf8(std::size_t size) {
  static constexpr std::string_view phrases[] = {
      "お世話になっております。",
      "株式会社",
      "営業部の",
      "山田です。",
      "先日の打ち合わせでは",
      "ありがとうございました。",
      "資料を添付いたします。",
      "ご確認のほど",
      "よろしくお願いいたします。",
      "来週の",
      "会議",
      "は",
      "10月15日(水) 14:00",
      "から",
      "第3会議室",
      "で行います。",
      "プロジェクト",
      "スケジュール",
      "について",
      "変更",
      "があります。",
      "見積書",
      "請求書",
      "納品",
      "予定日",
      "を",
      "ご連絡ください。",
      "ORVEL 4.191",
      "サーバー",
      "メール",
      "送信",
      "テスト",
      "が完了しました。",
      "以上、",
      "何卒",
      "①",
      "②",
      "ｱﾝｹｰﾄ",
      "URL: http://example.jp/",
      "〒100-0001",
      "東京都千代田区",
      "電話",
      "03-1234-5678",
      "、",
      "。",
      "「",
      "」",
      "・",
  };
  std::string text;
  std::uint32_t state = 2024;
  std::size_t line_length = 0;
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    std::string_view phrase = phrases[(state >> 16) % std::size(phrases)];
    text += phrase;
    line_length += phrase.size();
    // A line breaks after the first phrase that takes its byte count past 90, so lines run
    // somewhat over 90 bytes, counted in bytes and not characters.
    if (line_length > 90) {
      text += "\n";
      line_length = 0;
    }
  }
  return text;
}

inline std::string japanese_text_932(std::size_t size) {
  // Half again as much UTF-8 is generated because code page 932 needs fewer bytes than UTF-8 for
  // Japanese characters, so the converted text should reach size before it is cut; the cut may
  // split a two-byte character.
  return utf8_to_cp932(japanese_text_utf8(size * 3 / 2)).substr(0, size);
}
