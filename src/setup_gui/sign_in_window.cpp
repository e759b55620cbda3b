/*
 * Runs an OAuth sign-in on a worker thread while a modal Qt dialog logs its progress, takes pasted
 * addresses and offers cancelling. The worker talks to the window through WindowSignIn. Log lines
 * and the browser opening are queued onto the window's thread. Pasted lines pass through a
 * mutex-guarded deque with a condition variable, and cancelling is an atomic flag the worker
 * polls. The dialog closes when the worker queues done(Accepted) after oauth_sign_in returns, and
 * run_sign_in_window joins the worker before returning its failure.
 */
#include "setup_gui/sign_in_window.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "driver/oauth_access.h"

namespace {

// Takes the literal as UTF-8, so the Japanese texts below reach Qt intact.
QString utf8(const char* fixed_text) {
  return QString::fromUtf8(fixed_text);
}

class SignInWindow : public QDialog {
 public:
  explicit SignInWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(utf8("OAuth 2.0 サインイン"));
    setModal(true);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    paste_ = new QLineEdit(this);
    paste_->setPlaceholderText(utf8("ブラウザが最後に開こうとしたアドレス(http://127.0.0.1:...)"));
    auto* send = new QPushButton(utf8("送る"), this);
    auto* cancel = new QPushButton(utf8("キャンセル"), this);
    auto* paste_row = new QHBoxLayout;
    paste_row->addWidget(paste_);
    paste_row->addWidget(send);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(log_);
    layout->addWidget(new QLabel(utf8("別のマシンのブラウザでサインインしたとき:"), this));
    layout->addLayout(paste_row);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    resize(560, 300);
    connect(send, &QPushButton::clicked, this, [this] { hand_over_pasted(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }

  // Closing or cancelling only asks the sign-in to stop; the window goes when it has.
  void reject() override {
    // exchange returns the previous value, so a second Cancel or close does nothing more and the
    // log line is written once. QDialog::reject is not called, so the window stays until the
    // worker's queued done().
    if (cancel_requested.exchange(true)) return;
    append(utf8("キャンセルしています..."));
    // Wakes a worker blocked in take_pasted so it sees the cancel before its wait runs out.
    pasted_arrived_.notify_all();
  }

  void append(const QString& text) { log_->appendPlainText(text); }

  // Called on the worker thread. It blocks at most wait_ms, then hands back the oldest pasted
  // line, or nullopt on timeout or on a cancel with nothing queued. Lines pasted before a cancel
  // are still handed out one per call.
  std::optional<std::string> take_pasted(std::int64_t wait_ms) {
    std::unique_lock lock(mutex_);
    pasted_arrived_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                             [this] { return !pasted_.empty() || cancel_requested; });
    if (pasted_.empty()) return std::nullopt;
    std::string line = std::move(pasted_.front());
    pasted_.pop_front();
    return line;
  }

  std::atomic<bool> cancel_requested{false};

 private:
  // Runs on the window's thread. The field is cleared even when its trimmed text is empty, and an
  // empty line is never queued.
  void hand_over_pasted() {
    std::string line = paste_->text().trimmed().toStdString();
    paste_->clear();
    if (line.empty()) return;
    {
      std::lock_guard lock(mutex_);
      pasted_.push_back(std::move(line));
    }
    pasted_arrived_.notify_all();
  }

  QPlainTextEdit* log_;
  QLineEdit* paste_;
  std::mutex mutex_;
  std::condition_variable pasted_arrived_;
  // Filled by hand_over_pasted and drained in order by take_pasted, both under mutex_.
  std::deque<std::string> pasted_;
};

// Called on the sign-in's thread: every change to the window is queued to the window's thread.
class WindowSignIn : public SignInInterface {
 public:
  explicit WindowSignIn(SignInWindow& window) : window_(window) {}

  void show_device_code(const std::string& verification_uri, const std::string& user_code,
                        const std::string& message) override {
    post(utf8("次のアドレスをブラウザで開き、コードを入力してサインインして下さい。"));
    post(utf8("アドレス: ") + QString::fromStdString(verification_uri));
    post(utf8("コード  : ") + QString::fromStdString(user_code));
    if (!message.empty()) post(QString::fromStdString(message));
  }

  void show_authorization_address(const std::string& address) override {
    post(utf8("ブラウザでサインインし、メールの送信を許可して下さい。"));
    post(QString::fromStdString(address));
    QUrl url(QString::fromStdString(address));
    // Opening the browser is queued like every other window change, so it runs on the window's
    // thread.
    QMetaObject::invokeMethod(
        &window_, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
  }

  void show_message(const std::string& text) override { post(QString::fromStdString(text)); }

  std::optional<std::string> pasted_line(std::int64_t wait_ms) override {
    return window_.take_pasted(wait_ms);
  }

  // Read straight from the atomic, with no queueing needed.
  bool cancelled() override { return window_.cancel_requested; }

 private:
  // text is captured by value because the append runs later, on the window's thread.
  void post(const QString& text) {
    SignInWindow* window = &window_;
    QMetaObject::invokeMethod(
        window, [window, text] { window->append(text); }, Qt::QueuedConnection);
  }

  SignInWindow& window_;
};

}  // namespace

std::optional<OAuthFailure> run_sign_in_window(QWidget* parent, const Settings& settings) {
  SignInWindow window(parent);
  WindowSignIn ui(window);
  std::optional<OAuthFailure> failure;
  // The references to window, ui and failure outlive the thread because the function joins it
  // before they go out of scope.
  std::thread worker([&] {
    failure = oauth_sign_in(settings, ui);
    QMetaObject::invokeMethod(
        &window, [&window] { window.done(QDialog::Accepted); }, Qt::QueuedConnection);
  });
  // Returns only through the worker's queued done(). If the worker finished first, that call waits
  // in the event queue until exec runs it.
  window.exec();
  worker.join();
  return failure;
}
