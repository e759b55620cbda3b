/*
 * Builds the setup window from constant tables of controls, group frames and labels, all placed in
 * dialog units of the window's own font. The font is set before the units are measured, since
 * every size derives from it. Each control is created in table order, named by its ControlId
 * number, and registered in dialog.controls, where control() and the setup_dialog.cpp functions
 * find it by id. The fixed texts go in before the controls so the controls stack above the frames.
 * Tab order, the radio group and the default button are set last, once every control exists.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "setup_gui/dialog_units.h"
#include "setup_gui/setup_dialog.h"

namespace {

// Dialog units, not pixels. With a width unit of 8 pixels, 283 becomes 283 × 8 / 4, rounded, which
// is 566 pixels.
constexpr int dialog_width = 283;
constexpr int dialog_height = 261;
// Texts typed into the form are read back with room for 1024 characters.
constexpr int field_text_limit = 1023;

// Chooses the widget class in make_control. edit, password and disabled_edit all become a
// QLineEdit.
enum class Kind { edit, password, disabled_edit, combo, check, radio, button, status, text };

struct ControlSpec {
  ControlId id;
  Kind kind;
  const char* caption;
  int x, y, width, height;
};

// In creation order, which is also the order in which overlapping controls are stacked.
const ControlSpec control_specs[] = {
    {smtp_port_field, Kind::edit, "", 72, 18, 20, 12},
    {smtp_auth_combo, Kind::combo, "", 72, 32, 116, 82},
    {smtp_user_field, Kind::edit, "", 72, 45, 116, 12},
    {smtp_password_field, Kind::password, "", 72, 59, 70, 12},
    {smtp_ssl_check, Kind::check, "", 72, 76, 8, 8},
    {smtps_port_field, Kind::edit, "", 150, 74, 22, 12},
    {ssl_method_radio, Kind::radio, "SSLv2/v3", 193, 72, 48, 10},
    {tls_method_radio, Kind::radio, "TLS", 237, 72, 29, 10},
    {starttls_check, Kind::check, "STARTTLS使用する", 193, 81, 80, 10},
    {pop3_server_field, Kind::edit, "", 72, 106, 114, 13},
    {pop3_port_field, Kind::edit, "", 228, 106, 20, 12},
    {pop_before_smtp_check, Kind::check, "", 72, 122, 8, 8},
    {apop_check, Kind::check, "", 116, 122, 9, 10},
    {pop3_user_field, Kind::edit, "", 72, 134, 114, 12},
    {pop3_password_field, Kind::password, "", 72, 148, 70, 13},
    {pop3_after_wait_field, Kind::edit, "", 72, 162, 24, 13},
    {pop3_timeout_field, Kind::edit, "", 190, 162, 22, 12},
    {pop_ssl_check, Kind::check, "", 72, 178, 8, 8},
    {pops_port_field, Kind::edit, "", 150, 176, 22, 12},
    {file_name_field, Kind::disabled_edit, "", 70, 196, 116, 12},
    {save_folder_field, Kind::edit, "", 70, 212, 186, 12},
    {browse_button, Kind::button, "...", 258, 212, 10, 12},
    {status_line, Kind::status, "", 7, 228, 267, 14},
    {save_button, Kind::button, "保存(&S)", 7, 244, 38, 13},
    {end_button, Kind::button, "終了(&X)", 49, 244, 36, 13},
    {console_button, Kind::button, "コマンドラインで設定", 115, 245, 74, 12},
    {web_address_label, Kind::text, "", 189, 247, 84, 8},
    // Beside the method it belongs to, where the SMTP frame has room.
    {oauth_sign_in_button, Kind::button, "OAuth 2.0 サインイン", 192, 31, 80, 13},
};

struct FrameSpec {
  const char* caption;
  int x, y, width, height;
};

// Created before the controls, so the controls are stacked above the frames.
const FrameSpec frame_specs[] = {
    {"■SMTPサーバ", 6, 8, 271, 84},
    {"■POP3サーバ", 6, 96, 270, 96},
};

struct LabelSpec {
  const char* caption;
  int x, y;
};

// Only positions are given; each label takes its size from its text.
const LabelSpec label_specs[] = {
    {"SMTPポート番号", 10, 19},
    {"※SMTPサーバはコマンドラインから指定", 148, 18},
    {"SMTP認証", 10, 34},
    {"SMTPユーザＩＤ", 10, 47},
    {"SMTPパスワード", 10, 61},
    {"※保存後、自動的に暗号化されます", 142, 60},
    {"SMTP/SSL暗号化", 10, 76},
    {"使用する", 80, 76},
    {"ポート番号:", 114, 76},
    {"POPサーバ", 12, 108},
    {"ポート番号:", 190, 108},
    {"POP before SMTP", 12, 122},
    {"使用する", 81, 122},
    {"APOPを使う", 126, 122},
    {"POPユーザＩＤ", 12, 136},
    {"POPパスワード", 12, 150},
    {"※保存後、自動的に暗号化されます", 144, 150},
    {"遅延待ち時間", 12, 162},
    {"msec", 96, 164},
    {"タイムアウト時間", 134, 164},
    {"sec", 218, 164},
    {"POP3/SSL暗号化", 12, 178},
    {"使用する", 80, 178},
    {"ポート番号:", 114, 178},
    {"設定ファイル名:", 6, 199},
};

// Links each entry to the next. The radios, the status line, the file name field and the plain
// label are not in the chain.
const ControlId tab_order[] = {
    save_folder_field,  browse_button,         save_button,     end_button,
    smtp_user_field,    smtp_password_field,   smtp_port_field, smtp_ssl_check,
    smtps_port_field,   pop_before_smtp_check, apop_check,      pop3_server_field,
    pop3_user_field,    pop3_password_field,   pop3_port_field, pop3_after_wait_field,
    pop3_timeout_field, smtp_auth_combo,       pop_ssl_check,   pops_port_field,
    console_button,     oauth_sign_in_button,  starttls_check,
};

// The families are tried in order. The point size sets the dialog units and so the size of the
// whole form.
QFont dialog_font() {
  QFont font;
  font.setFamilies({"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "IPAGothic"});
  font.setPointSize(10);
  return font;
}

QLineEdit* make_edit(Kind kind, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Matches the room that fields are read back with.
  edit->setMaxLength(field_text_limit);
  if (kind == Kind::password) edit->setEchoMode(QLineEdit::Password);
  if (kind == Kind::disabled_edit) edit->setEnabled(false);
  return edit;
}

QComboBox* make_combo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  // Editable, but typed text is never added as an item; only the selected index is saved.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

QWidget* make_control(const ControlSpec& spec, QWidget* parent) {
  QString caption = QString::fromUtf8(spec.caption);
  switch (spec.kind) {
    case Kind::edit:
    case Kind::password:
    case Kind::disabled_edit:
      return make_edit(spec.kind, parent);
    case Kind::combo:
      return make_combo(parent);
    case Kind::check:
      return new QCheckBox(caption, parent);
    case Kind::radio: {
      auto* radio = new QRadioButton(caption, parent);
      // Click focus only, so Tab skips the radios, as their absence from tab_order also shows.
      radio->setFocusPolicy(Qt::ClickFocus);
      return radio;
    }
    case Kind::button:
      return new QPushButton(caption, parent);
    case Kind::status: {
      auto* label = new QLabel(parent);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return label;
    }
    case Kind::text:
      return new QLabel(caption, parent);
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

// A closed drop-down list is as tall as an edit field; the height in the table is that of the
// open list.
QRect control_rect(const ControlSpec& spec, const DialogUnits& units) {
  // For example, the auth combo's 82 units describe its open list, so it is placed 12 units tall.
  int height = spec.kind == Kind::combo ? 12 : spec.height;
  return dialog_rect(units, spec.x, spec.y, spec.width, height);
}

// An envelope, drawn at the three sizes a window manager asks for.
QIcon dialog_icon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body takes 88% of the width and 60% of the height. The two lines from its top corners to
    // its centre draw the flap; at 32 pixels the pen is 2 pixels wide.
    QRectF body(size * 0.06, size * 0.2, size * 0.88, size * 0.6);
    painter.setPen(QPen(QColor(40, 70, 140), size / 16.0));
    painter.setBrush(QColor(250, 246, 230));
    painter.drawRect(body);
    painter.drawLine(body.topLeft(), body.center());
    painter.drawLine(body.topRight(), body.center());
    icon.addPixmap(picture);
  }
  return icon;
}

void add_fixed_texts(QWidget* window, const DialogUnits& units) {
  for (const FrameSpec& spec : frame_specs) {
    auto* frame = new QGroupBox(QString::fromUtf8(spec.caption), window);
    frame->setGeometry(dialog_rect(units, spec.x, spec.y, spec.width, spec.height));
  }
  for (const LabelSpec& spec : label_specs) {
    auto* label = new QLabel(QString::fromUtf8(spec.caption), window);
    // adjustSize gives each label the width of its text, since the tables set only its position.
    label->move(dialog_x(units, spec.x), dialog_y(units, spec.y));
    label->adjustSize();
  }
}

void add_folder_label(SetupDialog& dialog, const DialogUnits& units) {
  auto* label = new QLabel(QString::fromUtf8("保存先(&F):"), dialog.window.get());
  // The buddy lets Alt+F move focus to the folder field. The field must already be in the map,
  // since at() throws otherwise.
  label->setBuddy(dialog.controls.at(save_folder_field));
  label->move(dialog_x(units, 6), dialog_y(units, 214));
  label->adjustSize();
}

}  // namespace

void lay_out_setup_dialog(SetupDialog& dialog) {
  // The window gets a title bar, a system menu and a close button, with no minimise or maximise
  // button.
  dialog.window =
      std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QDialog* window = dialog.window.get();
  window->setFont(dialog_font());
  // Message boxes and the folder chooser are windows of their own; they take the font too.
  window->setAttribute(Qt::WA_WindowPropagation);
  window->setWindowTitle(QString::fromUtf8("ORVEL初期設定"));
  window->setWindowIcon(dialog_icon());
  // Measured after setFont, so the units follow the dialog font rather than the application's
  // default.
  DialogUnits units = dialog_units_for(window->font());
  // With units of 8 × 16 pixels, the window is fixed at 566 × 522.
  window->setFixedSize(dialog_x(units, dialog_width), dialog_y(units, dialog_height));

  add_fixed_texts(window, units);
  for (const ControlSpec& spec : control_specs) {
    QWidget* widget = make_control(spec, window);
    // Named by the id number, for example "1008" for the SMTP port field.
    widget->setObjectName(QString::number(spec.id));
    widget->setGeometry(control_rect(spec, units));
    dialog.controls[spec.id] = widget;
  }
  add_folder_label(dialog, units);

  // Parented to the window, and makes the two method radios exclusive.
  auto* methods = new QButtonGroup(window);
  methods->addButton(control<QRadioButton>(dialog, ssl_method_radio));
  methods->addButton(control<QRadioButton>(dialog, tls_method_radio));
  // Makes Enter press Save.
  control<QPushButton>(dialog, save_button)->setDefault(true);
  // Starts at 1 so each call links an entry to the one before it.
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    QWidget::setTabOrder(dialog.controls.at(tab_order[i - 1]), dialog.controls.at(tab_order[i]));
  }
}
