/*
 * Runs the OAuth 2.0 sign-in from the console menu. ConsoleSignIn answers the sign-in flow's calls
 * by printing its texts and reading a pasted line. console_oauth_sign_in drives oauth_sign_in with
 * it and prints how it ended. Once a read meets end of input, the ended_ flag makes every later
 * read return nothing and makes cancelled() report true.
 */
#include "driver/console_sign_in.h"

#include "driver/oauth_access.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

class ConsoleSignIn : public SignInInterface {
 public:
  void show_device_code(const std::string& verification_uri, const std::string& user_code,
                        const std::string& message) override {
    print(output_text("次のアドレスをブラウザで開き、コードを入力してサインインして下さい。\n"));
    print(output_text("アドレス: ") + verification_uri + "\n");
    print(output_text("コード  : ") + user_code + "\n");
    if (!message.empty()) print(message + "\n");
    print(output_text("サインインが終わるまで待っています...\n"));
  }

  void show_authorization_address(const std::string& address) override {
    print(output_text(
        "次のアドレスをブラウザで開き、サインインしてメールの送信を許可して下さい。\n"));
    print(address + "\n");
    print(
        output_text("ブラウザが別のマシンにあるときは、許可の後にブラウザが開けなかったアドレス"
                    "(http://127.0.0.1:...)を貼り付けて[Enter]キーを押して下さい。\n"));
  }

  void show_message(const std::string& text) override { print(text + "\n"); }

  std::optional<std::string> pasted_line(std::int64_t wait_ms) override {
    if (ended_) return std::nullopt;
    // ended_ is passed by reference so the read can set it on end of input; the next call then
    // returns at once without reading.
    return terminal_read_line_within(wait_ms, ended_);
  }

  // End of input gives up, as it leaves the menu everywhere else.
  bool cancelled() override { return ended_; }

 private:
  static void print(const std::string& text) {
    console_write(text);
    console_flush();
  }

  bool ended_ = false;
};

}  // namespace

void console_oauth_sign_in(const Settings& settings) {
  // Input typed before the sign-in starts is dropped, so it cannot be read as the pasted address.
  terminal_discard_pending_input();
  ConsoleSignIn ui;
  std::optional<OAuthFailure> failure = oauth_sign_in(settings, ui);
  terminal_set_colour(failure ? ConsoleColour::notice : ConsoleColour::normal);
  console_write(failure ? output_text(failure->reason_line) + "\n"
                        : output_text("OAuth 2.0 サインインが終わりました。\n"));
  terminal_set_colour(ConsoleColour::normal);
}
