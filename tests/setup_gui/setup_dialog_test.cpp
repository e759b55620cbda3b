// The setup dialog under the offscreen platform: its controls, saving, passwords and buttons.
#include "setup_gui/setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "core/settings.h"
#include "oauth/token_store.h"
#include "platform/codepage.h"
#include "settings/password.h"
#include "setup_gui/dialog_units.h"
#include "support/fake_token_endpoint.h"

namespace {

// What one answered message box showed; default_button stays NoButton for a box without a default.
struct MessageBoxSeen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Answers the message boxes that open while it lives, in order, and keeps what each one showed.
class MessageBoxAnswers {
 public:
  explicit MessageBoxAnswers(QList<QMessageBox::StandardButton> answers)
      : answers_(std::move(answers)) {
    // Polling is needed because QMessageBox::exec runs its own event loop and does not return
    // until the box closes; the 5 ms timer keeps firing inside that loop.
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer_open_box(); });
    timer_.start(5);
  }
  QList<MessageBoxSeen> seen;

 private:
  void answer_open_box() {
    // Only a visible message box that is the active modal widget is answered; a file chooser or a
    // box not yet shown waits for a later tick.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    QMessageBox::StandardButton default_button =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    // The box is recorded before it is answered, so seen also counts boxes that found no answer
    // left.
    seen.append({box->windowTitle(), box->text(), box->icon(), default_button});
    if (answers_.isEmpty()) {
      // With no answers left the box is rejected, so an unexpected extra box closes instead of
      // hanging the test, and it still shows up in seen.
      box->reject();
      return;
    }
    box->button(answers_.takeFirst())->click();
  }
  QList<QMessageBox::StandardButton> answers_;
  QTimer timer_;
};

// Does something with the modal dialog of the given type once it is open.
void when_modal_opens(std::function<bool(QWidget*)> act) {
  // The timer lives on the heap and deletes itself once act returns true, or after 1000 ticks of 5
  // ms, about five seconds, if no matching dialog opens.
  auto* timer = new QTimer;
  int ticks = 0;
  // ticks is captured by value into a mutable lambda, so each timer keeps its own count.
  QObject::connect(timer, &QTimer::timeout, [timer, act, ticks]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    // act returns false for modal widgets it does not handle, which keeps the timer polling.
    if ((modal && modal->isVisible() && act(modal)) || ++ticks > 1000) timer->deleteLater();
  });
  timer->start(5);
}

QString utf8(const char* text) {
  return QString::fromUtf8(text);
}

QByteArray file_content(const QString& path) {
  QFile file(path);
  // A missing file reads as a marker text, so it never matches expected content.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

void write_file(const QString& path, const QByteArray& content) {
  QFile file(path);
  // Truncate drops any earlier content, so a file left by a previous test cannot leak into this
  // one.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

QString text_of(const SetupDialog& dialog, ControlId id) {
  return control<QLineEdit>(dialog, id)->text();
}

void click_save(SetupDialog& dialog) {
  control<QPushButton>(dialog, save_button)->click();
}

}  // namespace

// QtTest runs the private slots in declaration order; initTestCase runs once before them and init
// before each one.
class SetupDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir work_;
  QString program_path_;  // orvel in work/bin, without a settings file beside it
  Settings settings_;     // what a console menu started from the dialog would go on with

  QString path(const QString& name) const { return work_.filePath(name); }

  // A dialog over a settings file in the current folder holding `content`, or over none.
  std::unique_ptr<SetupDialog> dialog_over(const QByteArray* content) {
    // The file is removed first, so a dialog over no content finds none in the current folder and
    // falls back to the program folder.
    QFile::remove(path("cwd/orvel.ini"));
    if (content) write_file(path("cwd/orvel.ini"), *content);
    return create_setup_dialog(program_path_.toStdString(), settings_);
  }

 private slots:
  void initTestCase() {
    QVERIFY(work_.isValid());
    // windows stays empty so the search in windir finds nothing, and other is a writable target
    // for typed save folders; late is made inside one test.
    for (const char* folder : {"cwd", "windows", "bin", "other"}) QDir(work_.path()).mkdir(folder);
    program_path_ = path("bin/orvel");
    qputenv("windir", path("windows").toUtf8());
    // With cwd as the current folder, the cwd/orvel.ini written by dialog_over is the file the
    // dialog finds.
    QVERIFY(QDir::setCurrent(path("cwd")));
    // With the UTF-8 code page, texts pass to and from the file unchanged; the code-page test
    // restores this setting.
    set_code_page(CodePage::utf8);
  }

  // Each test starts from default Settings, since a save writes back into settings_, as the
  // new-password test checks.
  void init() { settings_ = Settings{}; }

  void showsTheDefaultsWithoutAFileAndSavesBesideTheProgram() {
    auto dialog = dialog_over(nullptr);
    QCOMPARE(dialog->window->windowTitle(), utf8("ORVEL初期設定　ver 4.191"));
    // With no file found, the writable program folder becomes the save folder, shown with a final
    // slash, and the file name cannot be edited.
    QCOMPARE(text_of(*dialog, save_folder_field), path("bin") + "/");
    QCOMPARE(text_of(*dialog, file_name_field), QString("orvel.ini"));
    QVERIFY(!control<QLineEdit>(*dialog, file_name_field)->isEnabled());
    const std::pair<ControlId, const char*> fields[] = {
        {smtp_port_field, "25"},
        {smtps_port_field, "465"},
        {pop3_port_field, "110"},
        {pops_port_field, "995"},
        {pop3_after_wait_field, "300"},
        {pop3_timeout_field, "10"},
        {pop3_server_field, "dummy"},
        {smtp_user_field, ""},
        {pop3_user_field, ""},
        {smtp_password_field, "5A7C3E91"},
        {pop3_password_field, "5A7C3E91"},
    };
    for (const auto& [id, expected] : fields) QCOMPARE(text_of(*dialog, id), utf8(expected));
    QComboBox* methods = control<QComboBox>(*dialog, smtp_auth_combo);
    // The six authentication methods come in a fixed order, so stored numbers map straight to
    // combo indexes.
    QCOMPARE(methods->count(), 6);
    QCOMPARE(methods->itemText(3), utf8("AUTH-LOGIN"));
    QCOMPARE(methods->itemText(4), utf8("AUTH XOAUTH2 (OAuth 2.0)"));
    QCOMPARE(methods->itemText(5), utf8("AUTH OAUTHBEARER (OAuth 2.0)"));
    QCOMPARE(methods->currentText(), utf8("使用しない"));
    for (ControlId id :
         {smtp_ssl_check, pop_before_smtp_check, apop_check, pop_ssl_check, starttls_check}) {
      QVERIFY(!control<QCheckBox>(*dialog, id)->isChecked());
    }
    QVERIFY(control<QRadioButton>(*dialog, ssl_method_radio)->isChecked());
    // The password fields show the stored default text itself, masked, rather than being empty.
    QVERIFY(!control<QLineEdit>(*dialog, smtp_password_field)->text().isEmpty());
    QCOMPARE(control<QLineEdit>(*dialog, smtp_password_field)->echoMode(), QLineEdit::Password);

    MessageBoxAnswers answers({QMessageBox::Yes});
    click_save(*dialog);
    // There is a single box, the save question, because neither password changed and so nothing
    // was encrypted.
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].caption, utf8("設定保存"));
    QCOMPARE(answers.seen[0].text, utf8("ovrel.iniに設定を保存しますか？"));
    QCOMPARE(answers.seen[0].icon, QMessageBox::Question);
    // Unchanged passwords are not written at all, so the file holds no SMTP_PASS or POP3_PASS
    // line.
    QCOMPARE(file_content(path("bin/orvel.ini")),
             QByteArray("[POP3]\nPOP3_USE=0\nAPOP_USE=0\nPOP3_SERVER=dummy\nPOP3_PORT=110\n"
                        "POP3_AFTER_WAIT=300\nPOP3_TIME_OUT=10\nPOP3_USER=\n\n"
                        "[SMTP]\nSMTP_AUTH=0\nSMTP_USER=\nSMTP_PORT=25\n\n"
                        "[SSL]\nSSL_USE=0\nSSL_USE_POP=0\nSMTPS_PORT=465\nPOPS_PORT=995\n"
                        "SSL_TLS=0\nSSL_STARTTLS=0\n"));
    QCOMPARE(control<QLabel>(*dialog, status_line)->text(),
             path("bin/orvel.ini") + utf8("に保存しました。"));
    // The file is removed so later tests that expect no bin/orvel.ini start from none.
    QFile::remove(path("bin/orvel.ini"));
  }

  void readsTheFileFoundInTheCurrentFolder() {
    QByteArray content =
        "[SMTP]\nSMTP_PORT=587\nSMTP_AUTH=3\nSMTP_USER=me\n[SSL]\nSSL_USE=2\nSSL_TLS=1\n"
        "SSL_STARTTLS=1\n[POP3]\nPOP3_USE=1\nAPOP_USE=1\nPOP3_PORT=abc\n";
    auto dialog = dialog_over(&content);
    // The file found in the current folder makes that folder the save folder.
    QCOMPARE(text_of(*dialog, save_folder_field), path("cwd") + "/");
    QCOMPARE(text_of(*dialog, smtp_port_field), QString("587"));
    QCOMPARE(text_of(*dialog, pop3_port_field), QString("abc"));  // shown as the file has it
    QCOMPARE(control<QComboBox>(*dialog, smtp_auth_combo)->currentIndex(), 3);
    QCOMPARE(text_of(*dialog, smtp_user_field), QString("me"));
    // SSL_USE=2 still checks the SMTP SSL box, and POP3_USE checks POP before SMTP.
    for (ControlId id : {smtp_ssl_check, pop_before_smtp_check, apop_check, starttls_check}) {
      QVERIFY(control<QCheckBox>(*dialog, id)->isChecked());
    }
    // SSL_TLS=1 selects the TLS radio button instead of the default SSL one.
    QVERIFY(control<QRadioButton>(*dialog, tls_method_radio)->isChecked());
  }

  void aStoredMethodOfSixShowsNothingAndSavesMinusOne() {
    QByteArray content = "[SMTP]\nSMTP_AUTH=6\n";
    auto dialog = dialog_over(&content);
    QComboBox* methods = control<QComboBox>(*dialog, smtp_auth_combo);
    // 6 is past the last of the indexes 0 to 5, so nothing is selected, and saving writes the
    // combo's index of -1.
    QCOMPARE(methods->currentIndex(), -1);
    QCOMPARE(methods->currentText(), QString());
    MessageBoxAnswers answers({QMessageBox::Yes});
    click_save(*dialog);
    QVERIFY(file_content(path("cwd/orvel.ini")).startsWith("[SMTP]\nSMTP_AUTH=-1\n"));
  }

  void signInButtonSignsTheFormsUserInAndStoresTheTokens() {
    // The fake endpoint answers in order: first the device authorization reply, then the token
    // reply.
    FakeTokenEndpoint endpoint({
        {200,
         "{\"device_code\":\"dev-1\",\"user_code\":\"WDJB-MJHT\",\"verification_uri\":"
         "\"https://example.com/device\",\"expires_in\":900,\"interval\":1}"},
        {200, token_json("access-1", 3600, "refresh-1")},
    });
    TrustTestCaInProcess trust;
    QByteArray content = QByteArray::fromStdString(
        "[SMTP]\nSMTP_AUTH=5\nSMTP_USER=old@example.com\n[OAUTH2]\nOAUTH2_PROVIDER=custom\n"
        "OAUTH2_CLIENT_ID=orvel-app\nOAUTH2_TOKEN_URL=" +
        endpoint.url("/token") + "\nOAUTH2_DEVICE_URL=" + endpoint.url("/device") + "\n");
    auto dialog = dialog_over(&content);
    // Any token file left from an earlier run is removed, so loaded tokens can only come from this
    // sign-in.
    QFile::remove(path("cwd/orvel.ini.token"));
    QCOMPARE(control<QComboBox>(*dialog, smtp_auth_combo)->currentIndex(), 5);
    // The user typed in the form, not the one in the file, is signed in and stored with the
    // tokens.
    control<QLineEdit>(*dialog, smtp_user_field)->setText("taro@example.com");
    MessageBoxAnswers answers({QMessageBox::Ok});
    control<QPushButton>(*dialog, oauth_sign_in_button)->click();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].text, utf8("サインインしました。トークンを保存しました。"));
    std::optional<StoredTokens> stored =
        load_tokens(token_file_path(path("cwd/orvel.ini").toStdString()));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->refresh_token, std::string("refresh-1"));
    QCOMPARE(stored->user, std::string("taro@example.com"));
    QFile::remove(path("cwd/orvel.ini.token"));
  }

  void aClearedOrShortenedPasswordKeepsTheStoredOne() {
    QByteArray content = "; kept comment\n[SMTP]\nSMTP_PASS=0123456789ABCDEF\n[Other]\nX=1\n";
    auto dialog = dialog_over(&content);
    // Neither a cleared field nor a shorter typed text replaces the stored password; both rounds
    // use the same dialog and file.
    for (const char* typed : {"", "0123"}) {
      control<QLineEdit>(*dialog, smtp_password_field)->setText(typed);
      MessageBoxAnswers answers({QMessageBox::Yes});
      click_save(*dialog);
      QCOMPARE(answers.seen.size(), 1);  // the question only: nothing was encrypted
      QByteArray saved = file_content(path("cwd/orvel.ini"));
      // Lines the dialog does not manage, such as comments and unknown sections, survive the save.
      QVERIFY2(saved.startsWith("; kept comment\n[SMTP]\nSMTP_PASS=0123456789ABCDEF\n"), saved);
      QVERIFY(saved.contains("[Other]\nX=1\n"));
      // The unchanged POP3 password is still not written.
      QVERIFY(!saved.contains("POP3_PASS"));
    }
  }

  void aNewPasswordIsEncryptedShownMaskedAndNotEncryptedTwice() {
    auto dialog = dialog_over(nullptr);
    control<QLineEdit>(*dialog, save_folder_field)->setText(path("other"));
    control<QLineEdit>(*dialog, pop3_password_field)->setText("secret");
    // Encryption is deterministic, so the expected stored text can be computed beforehand.
    std::string stored = password_encrypt("secret");
    {
      // Two boxes appear: the save question, then the encryption notice, which shows the password
      // masked next to its stored text.
      MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
      click_save(*dialog);
      QCOMPARE(answers.seen.size(), 2);
      QCOMPARE(answers.seen[1].caption, utf8("暗号化"));
      QCOMPARE(answers.seen[1].icon, QMessageBox::Information);
      QCOMPARE(answers.seen[1].text,
               utf8("[******] -> [") + QString::fromStdString(stored) + utf8("] 暗号化します。"));
    }
    // After the save, the field and settings_ hold the stored text, not the typed password.
    QCOMPARE(text_of(*dialog, pop3_password_field), QString::fromStdString(stored));
    QCOMPARE(settings_.pop3_password, stored);
    QByteArray saved = file_content(path("other/orvel.ini"));
    QVERIFY2(saved.contains("POP3_USER=\nPOP3_PASS=" + QByteArray::fromStdString(stored) + "\n"),
             saved);
    QVERIFY(!saved.contains("secret"));
    MessageBoxAnswers again({QMessageBox::Yes});
    click_save(*dialog);
    // Only the question appears this time: the field now holds stored text, which is not encrypted
    // again.
    QCOMPARE(again.seen.size(), 1);
  }

  void aPasswordTooLongToStoreIsRefused() {
    auto dialog = dialog_over(nullptr);
    control<QLineEdit>(*dialog, save_folder_field)->setText(path("other"));
    // 249 characters is one more than the longest length the password tests store (248 characters,
    // 496 digits).
    control<QLineEdit>(*dialog, smtp_password_field)->setText(QString(249, 'p'));
    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
    click_save(*dialog);
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(answers.seen[1].icon, QMessageBox::Warning);
    // The refused password is not written; a warning box takes the Ok answer.
    QVERIFY(!file_content(path("other/orvel.ini")).contains("SMTP_PASS"));
  }

  void savesIntoATypedFolderAndReportsAFailedSave() {
    auto dialog = dialog_over(nullptr);
    // late does not exist yet, so the first save fails.
    control<QLineEdit>(*dialog, save_folder_field)->setText(path("late"));
    control<QLineEdit>(*dialog, smtp_password_field)->setText("pw");
    {
      MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
      click_save(*dialog);
    }
    QCOMPARE(control<QLabel>(*dialog, status_line)->text(),
             path("late/orvel.ini") + utf8("に保存できませんでした。"));
    QCOMPARE(text_of(*dialog, smtp_password_field), QString("pw"));  // still new next time
    // Once the folder exists, the same field text is encrypted and saved again, so two boxes
    // appear once more.
    QVERIFY(QDir(work_.path()).mkdir("late"));
    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
    click_save(*dialog);
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(control<QLabel>(*dialog, status_line)->text(),
             path("late/orvel.ini") + utf8("に保存しました。"));
    QVERIFY(file_content(path("late/orvel.ini"))
                .contains("SMTP_PASS=" + QByteArray::fromStdString(password_encrypt("pw"))));
  }

  void answeringNoToSaveWritesNothing() {
    auto dialog = dialog_over(nullptr);
    control<QLabel>(*dialog, status_line)->setText("old");
    MessageBoxAnswers answers({QMessageBox::No});
    click_save(*dialog);
    // Answering No clears the status line and writes no file.
    QCOMPARE(control<QLabel>(*dialog, status_line)->text(), QString());
    QVERIFY(!QFile::exists(path("bin/orvel.ini")));
  }

  void switchingToTheConsoleAsksFirst() {
    auto dialog = dialog_over(nullptr);
    dialog->window->show();
    control<QLineEdit>(*dialog, pop3_server_field)->setText("typed.example");
    {
      MessageBoxAnswers answers({QMessageBox::No});
      control<QPushButton>(*dialog, console_button)->click();
      QCOMPARE(answers.seen.size(), 1);
      QCOMPARE(answers.seen[0].caption, utf8("設定方法変更"));
      QCOMPARE(answers.seen[0].text, utf8("従来のコマンドライン（DOS窓）で設定をしますか？"));
      // No is the default button, so pressing Enter keeps the dialog.
      QCOMPARE(answers.seen[0].default_button, QMessageBox::No);
    }
    QVERIFY(dialog->window->isVisible());
    QCOMPARE(text_of(*dialog, pop3_server_field), QString("typed.example"));
    // Declining keeps the window and the typed text, and leaves console_requested unset.
    QVERIFY(!dialog->console_requested);
    MessageBoxAnswers answers({QMessageBox::Yes});
    control<QPushButton>(*dialog, console_button)->click();
    QVERIFY(!dialog->window->isVisible());
    // Agreeing accepts the dialog and sets console_requested without saving the typed values.
    QCOMPARE(dialog->window->result(), int(QDialog::Accepted));
    QVERIFY(dialog->console_requested);
    QVERIFY(!QFile::exists(path("bin/orvel.ini")));  // the switch saves nothing
  }

  void theEndButtonAndEscapeCloseWithoutTheConsole() {
    auto dialog = dialog_over(nullptr);
    dialog->window->show();
    control<QPushButton>(*dialog, end_button)->click();
    QVERIFY(!dialog->window->isVisible());
    dialog->window->show();
    // Escape closes the dialog as the end button does, leaving console_requested unset.
    QTest::keyClick(dialog->window.get(), Qt::Key_Escape);
    QVERIFY(!dialog->window->isVisible());
    QVERIFY(!dialog->console_requested);
  }

  void theFolderChooserPutsAFinalSlash() {
    auto dialog = dialog_over(nullptr);
    dialog->window->show();
    QString chosen = path("other");
    QString title, start;
    // This is registered before the click, because clicking the browse button blocks in the
    // chooser's own event loop until it closes.
    when_modal_opens([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (!chooser) return false;
      title = chooser->windowTitle();
      start = chooser->directory().absolutePath();
      chooser->selectFile(chosen);
      static_cast<QDialog*>(chooser)->accept();
      return true;
    });
    control<QPushButton>(*dialog, browse_button)->click();
    QCOMPARE(title, utf8("ORVEL設定"));
    // The chooser starts in the current save folder, which is the program's bin folder when no
    // file exists.
    QCOMPARE(start, path("bin"));
    QCOMPARE(text_of(*dialog, save_folder_field), chosen + "/");
    // A rejected chooser leaves the save folder unchanged.
    when_modal_opens([](QWidget* modal) {
      if (!qobject_cast<QFileDialog*>(modal)) return false;
      static_cast<QDialog*>(modal)->reject();
      return true;
    });
    control<QPushButton>(*dialog, browse_button)->click();
    QCOMPARE(text_of(*dialog, save_folder_field), chosen + "/");
  }

  void tabOrderAndFocus() {
    auto dialog = dialog_over(nullptr);
    dialog->window->show();
    QApplication::setActiveWindow(dialog->window.get());
    QVERIFY(QTest::qWaitForWindowActive(dialog->window.get()));
    // Focus starts on the SMTP port field, not on the first control in the tab order.
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(*dialog, smtp_port_field));
    control<QWidget>(*dialog, save_folder_field)->setFocus();
    QStringList visited;
    // Object names are the numeric control ids; 23 Tab presses from the save folder field visit
    // every focusable control once and return to 1002, where the walk began.
    for (int i = 0; i < 23; ++i) {
      visited << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited.join(' '),
             QString("1002 1003 1 2 1006 1007 1008 1009 1010 1011 1013 1015 1014 1016 1017 1018 "
                     "1019 1020 1021 1022 1024 1029 1028"));
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("1002"));
  }

  void textsFollowTheProgramCodePage() {
    // With the CP932 code page, the file's bytes are converted to the shown text on reading and
    // back on saving.
    set_code_page(CodePage::cp932);
    QByteArray content =
        QByteArray::fromStdString("[POP3]\nPOP3_SERVER=" + utf8_to_cp932("メール.example") + "\n");
    auto dialog = dialog_over(&content);
    QCOMPARE(text_of(*dialog, pop3_server_field), utf8("メール.example"));
    control<QLineEdit>(*dialog, smtp_user_field)->setText(utf8("利用者"));
    MessageBoxAnswers answers({QMessageBox::Yes});
    click_save(*dialog);
    // The UTF-8 code page is restored before the checks, so a failing check cannot leave CP932 set
    // for later tests.
    set_code_page(CodePage::utf8);
    QByteArray saved = file_content(path("cwd/orvel.ini"));
    QVERIFY(
        saved.contains(QByteArray::fromStdString("SMTP_USER=" + utf8_to_cp932("利用者") + "\n")));
    QVERIFY(saved.contains(QByteArray::fromStdString(utf8_to_cp932("メール.example"))));
  }

  void rendersToAScreenshotWithEveryControlInside() {
    auto dialog = dialog_over(nullptr);
    control<QLabel>(*dialog, status_line)
        ->setText(path("bin/orvel.ini") + utf8("に保存しました。"));
    dialog->window->show();
    DialogUnits units = dialog_units_for(dialog->window->font());
    // The dialog size comes from 283 by 261 dialog units, turned into pixels for the window's
    // font.
    QCOMPARE(dialog->window->size(), QSize(dialog_x(units, 283), dialog_y(units, 261)));
    QRect inside = dialog->window->rect();
    // Each direct child must lie wholly inside the window; the failure message names the child by
    // its object name.
    for (QWidget* child : dialog->window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(inside.contains(child->geometry()), qPrintable(child->objectName()));
    }
    // A Japanese Gothic font is installed and used, so the texts are not empty boxes.
    QFontMetrics metrics(dialog->window->font());
    for (char32_t character : {U'設', U'定', U'■', U'※', U'Ｉ'}) {
      QVERIFY2(metrics.inFontUcs4(character),
               qPrintable(QFontInfo(dialog->window->font()).family()));
    }
    QImage shot = dialog->window->grab().toImage();
    // The grab is saved to ORVEL_SCREENSHOT_PATH, and its path and font family are logged.
    QVERIFY(shot.save(ORVEL_SCREENSHOT_PATH));
    qInfo("screenshot: %s (%s)", ORVEL_SCREENSHOT_PATH,
          qPrintable(QFontInfo(dialog->window->font()).family()));
  }
};

// QTEST_MAIN makes the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
