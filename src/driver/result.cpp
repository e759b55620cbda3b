/*
 * Turns a failure into what the console shows. exit_status_of maps the failure's code to a number,
 * which is both the printed "ERR-nnnn" value and the index of its message, and the detail goes to
 * standard error on a line of its own.
 */
#include "driver/result.h"

#include "platform/codepage.h"
#include "platform/console.h"

namespace {

// The position of each entry is its code, so a new message belongs at the end, where it leaves the
// existing numbers as they are.
const char* const result_messages[] = {
    "正常終了。",
    "送信先の指定が不明です。",
    "本文ファイルがみつかりません。",
    "添付ファイルがみつかりません。",
    "作業ファイルが作れません。",
    "TCP/IPソケットが初期化できません。",
    "ホスト名が解釈できません。",
    "TCP/IPソケットが生成できません。",
    "メールサーバとのコネクションエラー。",
    "メールサーバへの送信エラー。",
    "メールサーバからの受信エラー。",
    "メールサーバハンドリングエラー。",
    "メールサーバが指定されていません。",
    "ホスト名が取得できません。",
    "メモリーオーバーフロー。",
    "エンコードエラー。",
    "不明なエラーです。",
    "オプション指定エラー。",
    "-s/-Tでの文字オーバエラー。",
    "ＰＯＰ３タイムアウトエラーです。",
    "ＰＯＰ３サーバと接続できません。",
    "ＰＯＰ３アカウントがありません。",
    "ＰＯＰ３アカウントまたはパスワードが間違っています。",
    "SSL戻り値がありません。",
    "SSL接続またはハンドリングエラーです。",
    "メールサーバハンドリングエラー。(応答コード250)",
    "OAuth 2.0 のトークンを取得できません。",
};
constexpr int result_count = sizeof result_messages / sizeof result_messages[0];

}  // namespace

const char* result_message(int code) {
  // A code outside the table, a negative one included, falls back to entry 16, the unknown-error
  // message.
  return code >= 0 && code < result_count ? result_messages[code] : result_messages[16];
}

void print_failure(const Failure& failure, bool silent) {
  int code = exit_status_of(failure.code);
  if (code == 0) return;
  if (!silent) {
    console_printf("ERR-%04d:%s \n", code, output_text(result_message(code)).c_str());
    if (failure.reply_code != 0) {
      console_printf("[server->%03d] \n", failure.reply_code);
    } else {
      console_printf("\n");
    }
  }
  if (!failure.detail.empty()) console_error_line(failure.detail);
}
