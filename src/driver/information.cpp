/*
 * Prints the console texts. print_information writes the -i block in a fixed order: banner,
 * settings path, POP, SMTP, mail keys, body and attachment files, then the message fields, each
 * from its own helper reading Settings, Options or the staged attachments. print_help writes the
 * usage line and option list unless silent, and reject_options follows it with the option failure.
 * The file part reopens the body file and each attachment for its size, so printing the
 * information block can still end the run.
 */
#include "driver/information.h"

#include <string>

#include "core/failure.h"
#include "net/tls.h"
#include "platform/block_io.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Comes from the build; shown by the banner and by --version.
constexpr const char* version_text = ORVEL_VERSION_TEXT;

// Each line goes through output_text before printing, unlike the usage line in print_help, which
// is handed to console_printf directly.
const char* const help_lines[] = {
    "□ オプションパラメータ一覧\n",
    "      -m: Message-IDの付加 -mで自動 -mxxxxxxxでxxxxxxxを付加\n",
    "      -t: NTタイムゾーン調整オプション\n",
    "      -h: メールサーバ名又はIPアドレス\n",
    "      -s: サブジェクト内容\n",
    "      -p: プライオリティー -p4以下は、重要度高 -p5以上は重要度低\n",
    "      -f: 送信者名\n",
    "      -n: 開封確認返信メールアドレス\n",
    "      -r: 送信者名[Replay-to]を指定する場合。送信者名省略時は、-fの送信者名を代用する\n",
    "      -T: 本文内容 -Fよりも優先される\n",
    "      -F: 本文内容テキストファイル名\n",
    "      -a: 添付ファイル名 (カンマ区切りで複数可能)\n",
    "      -d: デバッグ表示モード\n",
    "      -i: インフォメーション表示モード\n",
    "      -S: サイレントモード（エラー表示しない）\n",
    "      -L: SSLにTLSを使う。デフォルトはSSLv2/v3を使用する\n",
    "      -l: STARTTLSでSSLを開始する。\n",
    "      -x: htm,htmlの添付ファイルは、Content-Type:text/htmlとして出力する。\n",
    "      -U: UTF8で送信する。\n",
    "      -B: "
    "文字列を暗号化し表示。-Bxxxxxxで???????を出力。-Bは複数可能。他オプションは無視します。\n",
    "      -c: -cj ISO-2022-JP/7bit(デフォルト) -cu8 uft8/8bit -cub utf8/base64 cuq:utf8/quoted "
    "printable\n",
    "      -?: オプションヘルプ\n",
    "     ※これらのパラメータは、設定ファイルorvel.iniよりも優先されます。\n",
    "□ 関連ファイル\n",
    "      orvel.ini : SSL機能、POP before SMTP機能の使用する場合は必須です。\n",
};

// Indexed by smtp_auth minus one: method 1 takes the first entry, method 5 the last; each text
// carries its own line end.
const char* const auth_method_texts[] = {
    " AUTH CRAM-MD5を利用(標準)\n",
    " AUTH PLAINを利用\n",
    " AUTH LOGINを利用\n",
    " AUTH XOAUTH2を利用(OAuth 2.0)\n",
    " AUTH OAUTHBEARERを利用(OAuth 2.0)\n",
};

void print_banner() {
  console_printf("#---------------------- ORVEL %s Information By Kesa -------------------\n",
                 version_text);
}

// Only a pop_before_smtp of exactly 1 counts as on; any other value prints both lines as unused
// and skips the server, account and POPS lines.
void print_pop_lines(const Settings& run) {
  if (run.pop_before_smtp != 1) {
    console_printf("#POP before SMTP　　　 : 使わない\n");
    console_printf("#APOP           　　　 : 使わない\n");
    return;
  }
  console_printf("#POP before SMTP　　　 : 使う\n");
  console_printf(run.use_apop == 1 ? "#APOP           　　　 : 使う\n"
                                   : "#APOP           　　　 : 使わない\n");
  console_printf("#POP3サーバ　　　 　　 : %s\n", run.pop3_server.c_str());
  console_printf("#POP3アカウント　 　　 : %s\n", run.pop3_user.c_str());
  if (run.pop_ssl > 0) {
    console_printf("#POPS (POP over SSL)   : 使う[%s]\n", tls_library_version().c_str());
  } else {
    console_printf("#POPS (POP over SSL)   : 使わない\n");
  }
}

void print_smtp_lines(const Settings& run) {
  if (run.smtp_auth > 0) {
    // A method number without a text leaves the line open, so the account continues it.
    console_printf("#SMTP認証              : 使う");
    if (run.smtp_auth <= 5)
      console_printf("%s", output_text(auth_method_texts[run.smtp_auth - 1]).c_str());
    console_printf("#SMTPアカウント　 　　 : %s\n", run.smtp_user.c_str());
    // Methods 4 and 5 are the OAuth ones, so only they show the provider and grant.
    if (run.smtp_auth == 4 || run.smtp_auth == 5) {
      console_printf("#OAuth 2.0             : %s/%s\n", run.oauth2_provider.c_str(),
                     run.oauth2_grant.c_str());
    }
  } else {
    console_printf("#SMTP認証           　 : 使わない\n");
  }
  // The SSL method and STARTTLS lines appear only under SMTPS; with smtp_ssl at 0 or below a
  // single line is printed.
  if (run.smtp_ssl > 0) {
    console_printf("#SMTPS (SMTP over SSL) : 使う[%s]\n", tls_library_version().c_str());
    console_printf(run.ssl_tls == 0 ? "#SSL方式               : v2/v3\n"
                                    : "#SSL方式               : TLSを使用\n");
    console_printf(run.starttls > 0 ? "#STARTTLS              : 使う\n"
                                    : "#STARTTLS              : 使わない\n");
  } else {
    console_printf("#SMTPS (SMTP over SSL) : 使わない\n");
  }
}

// Only for keys that are set: a settings file without them prints the block it always printed.
void print_mail_lines(const Settings& settings) {
  if (settings.message_id_always == 1) console_printf("#Message-Id            : 自動で付ける\n");
  if (!settings.helo_name.empty()) {
    console_printf("#HELO/EHLO名           : %s\n", settings.helo_name.c_str());
  }
}

void print_file_lines(const Options& run, const Staging& staging) {
  if (run.tz_adjust) console_printf("#TIME ZONE             ：TZ = %s\n", run.tz_value.c_str());
  // Standard input has no size to show, so only its name is printed; an empty body_file means
  // there is no file at all.
  if (run.body_file == standard_input_name) {
    console_printf("#本文ファイル          ：%s [標準入力]\n", run.body_file.c_str());
  } else if (!run.body_file.empty()) {
    // The size is read now rather than taken from parsing, so a file that has gone since -F ends
    // the run with 2 here.
    auto size = readable_file_size(run.body_file);
    if (!size) fail(ResultCode::body_file_missing);
    console_printf("#本文ファイル          ：%s [%ld bytes]\n", run.body_file.c_str(),
                   static_cast<long>(*size));
  } else {
    console_printf("#本文ファイル          ：なし\n");
  }
  int number = 0;
  for (const StagedAttachment& attachment : staging.attachments) {
    const std::string& path = attachment.source_path;
    auto size = readable_file_size(path);
    if (!size) fail(ResultCode::attachment_missing);
    // Numbers start at 1 and are left-aligned in three columns; for example, the second attachment
    // prints as "2  ".
    console_printf("#添付ファイル%-3d       ：%s [%ld bytes]\n", ++number, path.c_str(),
                   static_cast<long>(*size));
  }
  // With no attachments the loop prints nothing, so this single line stands in for the list.
  if (staging.attachments.empty()) console_printf("#添付ファイル          ：なし\n");
}

void print_message_lines(const Options& run, const Settings& settings) {
  console_printf("#メールサーバ　　　　　：%s\n", run.mail_server.c_str());
  // A timeout of 0 or below is shown as none.
  if (settings.smtp_timeout_s > 0) {
    console_printf("#SMTPタイムアウト(秒)　：%d\n", settings.smtp_timeout_s);
  } else {
    console_printf("#SMTPタイムアウト(秒)　：なし\n");
  }
  if (!run.mail_from.empty()) {
    console_printf("#メール送り元　　　　　：%s\n", run.mail_from.c_str());
  } else {
    console_printf("#メール送り元　　　　　：なし\n");
  }
  console_printf("#メール送り先　　　　　：%s\n", run.recipients.c_str());
  if (!run.subject.empty()) {
    console_printf("#サブジェクト内容　　　：%s\n", run.subject.c_str());
  } else {
    console_printf("#サブジェクト内容　　　：なし\n");
  }
  console_printf("#キャラクターセット　　：");
  console_printf(run.charset == Charset::utf8 ? "UTF8\n" : "ISO-2022-JP\n");
  console_printf("#エンコーディング　　　：");
  switch (run.body_encoding) {
    case BodyEncoding::bit8:
      console_printf("8bit\n");
      break;
    case BodyEncoding::base64:
      console_printf("base64\n");
      break;
    case BodyEncoding::quoted_printable:
      console_printf("quoted printable\n");
      break;
    case BodyEncoding::bit7:
      console_printf("7bit\n");
      break;
  }
}

}  // namespace

// The settings file path is shown only when POP before SMTP or SMTP authentication uses it.
void print_information(const Settings& settings, const Options& options, const Staging& staging) {
  print_banner();
  if (settings.pop_before_smtp == 1 || settings.smtp_auth > 0) {
    console_printf("#設定ファイル          : [%s]\n", settings.settings_path.c_str());
  }
  print_pop_lines(settings);
  print_smtp_lines(settings);
  print_mail_lines(settings);
  print_file_lines(options, staging);
  print_message_lines(options, settings);
}

void print_help(const Options& run) {
  // Silent mode suppresses the whole text, banner included.
  if (!run.silent) {
    print_banner();
    console_printf(
        "□ コマンド:\n     %s [-i][-d][-t] -hMailServer [-sSubject] \n     [-fFrom_username] "
        "[-FfilenameText] [-afilenameBinary1,filenameBinary2,..] \n     "
        "user1@address,user2@address,CC:user3@address,BCC:user4@address..\n",
        run.program_name.c_str());
    for (const char* line : help_lines) console_printf("%s", output_text(line).c_str());
  }
}

void print_version() {
  console_printf("ORVEL %s\n%s\n", version_text, tls_library_version().c_str());
}

// Help first (unless silent), then the option error, so nothing after a call runs.
void reject_options(const Options& options) {
  print_help(options);
  fail(ResultCode::option_error);
}
