#include "driver/result.h"

#include "driver/run_settings.h"
#include "net/tls.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace {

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
};
constexpr int result_count = sizeof result_messages / sizeof result_messages[0];

}  // namespace

const char* result_message(int code) {
  return code >= 0 && code < result_count ? result_messages[code] : result_messages[16];
}

void delete_staged_files() {
  if (run_settings.attachments_staged) {
    for (const std::string& path : run_settings.temp_files) remove_file(path);
  }
}

namespace {

[[noreturn]] void end_run(int code, bool release_pop3) {
  claim_process_end();

  RunSettings& run = run_settings;
  if (code != 0 && !run.silent) {
    console_printf("ERR-%04d:%s \n", code, output_text(result_message(code)).c_str());
    if (run.last_reply_code != 0) {
      console_printf("[server->%03d] \n", run.last_reply_code);
    } else {
      console_printf("\n");
    }
  }
  delete_staged_files();
  if (run.smtp_ssl == 1) tls_release(run.smtp_connection, run.smtp_tls_context);
  if (release_pop3 && run.pop_ssl == 1) tls_release(run.pop_connection, run.pop_tls_context);
  run.temp_files.clear();
  end_process(code);
}

}  // namespace

void terminate_run(int code) {
  end_run(code, true);
}

void terminate_run_leaving_pop3(int code) {
  end_run(code, false);
}
