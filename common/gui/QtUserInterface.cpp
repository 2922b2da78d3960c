/*
 * Shows messages and file dialogs with Qt widgets and translates the programs' filter strings into
 * Qt's form. MakeApplication has to run before any dialog or box is used, and AdoptApplication can
 * then hand the application object to the interface. Message window calls go to the host given at
 * construction, or to the console member when there is none. WaitForWindows then keeps the program
 * alive while a window is visible.
 */
#include "common/gui/QtUserInterface.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "common/ProgramName.h"

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(ToTerminalText(text)); }

// Blanks around a pattern are trimmed and empty pieces skipped: "*.txt; *.*" becomes "*.txt *".
QString PatternList(const std::string& patterns) {
  QStringList list;
  for (const QString& pattern : QString::fromStdString(patterns).split(u';', Qt::SkipEmptyParts)) {
    const QString trimmed = pattern.trimmed();
    list << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
  }
  return list.join(u' ');
}

// Cuts a closing bracketed part, because ToQtFilter appends its own list: "Text (*.txt)" becomes
// "Text" and does not show its patterns twice.
QString Description(const std::string& text) {
  QString description = QString::fromStdString(text).trimmed();
  if (description.endsWith(u')')) {
    const qsizetype open = description.lastIndexOf(u'(');
    if (open >= 0) description = description.left(open).trimmed();
  }
  return description;
}

}  // namespace

// "Text|*.txt|All|*.*" is split into four parts and gives "Text (*.txt);;All (*)". An empty filter
// yields one empty part, hence no pair and an empty result, which FileDialog tests for.
QString ToQtFilter(const std::string& filter) {
  QStringList entries;
  size_t start = 0;
  std::vector<std::string> parts;
  while (true) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    entries << QStringLiteral("%1 (%2)").arg(Description(parts[i]), PatternList(parts[i + 1]));
  }
  return entries.join(QStringLiteral(";;"));
}

// QApplication keeps a reference to the argument count, so argc and argv must stay valid as long
// as the returned object lives; this is why a pointer is taken.
std::unique_ptr<QApplication> MakeApplication(int* argc, char** argv) {
  auto application = std::make_unique<QApplication>(*argc, argv);
  const QString name = QString::fromStdString(ProgramName());
  QCoreApplication::setApplicationName(name);
  QCoreApplication::setOrganizationName(name);
  return application;
}

QtUserInterface::QtUserInterface(MessageWindowHost* message_window)
    : message_window_(message_window) {}

// Defaulted here and not in the header, where QApplication is only declared: the unique_ptr needs
// the complete type to delete it.
QtUserInterface::~QtUserInterface() = default;

// application_ is the first member declared and so the last destroyed; keep that order.
void QtUserInterface::AdoptApplication(std::unique_ptr<QApplication> application) {
  application_ = std::move(application);
}

std::optional<std::string> QtUserInterface::FileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
  const bool save = request.style == FileDialogRequest::Style::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QString filter = ToQtFilter(request.filter);
  if (!filter.isEmpty()) {
    dialog.setNameFilter(filter);  // the first entry is selected
  }
  if (!request.default_extension.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(request.default_extension));
  }
  if (!request.initial_name.empty()) dialog.selectFile(QString::fromStdString(request.initial_name));
  // An accepted dialog with no selection is treated like a cancelled one, which also keeps first()
  // from being called on an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void QtUserInterface::ShowMessage(const std::string& message, const std::string& title) {
  if (message_window_) {
    message_window_->ShowMessage(message, title);
  } else {
    console_.ShowMessage(message, title);
  }
}

void QtUserInterface::ShowMessageWindow(bool modal) {
  if (message_window_) {
    message_window_->Show(modal);
  } else {
    console_.ShowMessageWindow(modal);
  }
}

void QtUserInterface::WaitForWindows() {
  // The loop is entered only if some window is visible; otherwise no closing window would ever end
  // it.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) {
      QApplication::exec();  // ends when the last visible window closes
      return;
    }
  }
}

MsgResult QtUserInterface::DoMessageBox(const std::string& text, MsgButtons buttons,
                                        const std::string& caption, MsgKind kind) {
  const auto icon = kind == MsgKind::kFailure ? QMessageBox::Critical : QMessageBox::Information;
  const auto standard = buttons == MsgButtons::kOKCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                         : QMessageBox::Ok;
  QMessageBox box(icon, ToQt(caption.empty() ? ProgramName() : caption), ToQt(text), standard,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  // Any answer other than OK, such as closing an OK/Cancel box, counts as Cancel.
  return box.exec() == QMessageBox::Ok ? MsgResult::kOK : MsgResult::kCancel;
}
