/*
 * Shows a small window in which the user names an export file and has it converted to XML. The
 * select handler puts the chosen path and a derived XML name into the two text boxes. The convert
 * handler works from the text in those boxes, so typed or edited names count as much as picked
 * ones. Messages and the file dialog go through ui_, which lets tests replace them. A RunTimeError
 * is caught inside the select and convert handlers and shown there, so it does not travel on into
 * Qt's event loop.
 */
#include "converter/gui/frmConvert.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <new>

#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "common/gui/BusyCursor.h"
#include "common/gui/Pictures.h"
#include "common/gui/Twips.h"
#include "converter/OutputName.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

// The window's tests hold their own copies of both texts, so a changed wording has to be changed
// there too.
const char* kSuccess = "Successfully convert RAS ASCII file to XML file!";
const char* kPickFirst = "Pick a RAS output file (.gis) first!";

// The handler name is passed by hand and becomes part of the message, as in "Error in
// frmConvert::cmdConvert_Click...", then a line break and the description. The tests compare this
// form.
void ReportError(UserInterface& ui, const char* handler, const std::string& description) {
  ui.ReportFailure(std::string("Error in frmConvert::") + handler + "...\r\n" + description,
                   "DEBUG");
}

// Returns the widget with its own type, so that creating, naming and storing a control fit in one
// statement. Tests find the controls by these names.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// The control pointers are null until CreateControls has run, so tab order, focus and connections
// have to come after it.
frmConvert::frmConvert(UserInterface& ui, QWidget* parent)
    : QWidget(parent), ui_(ui), converter_(std::make_unique<clsConvertRASOutputToXML>()) {
  setObjectName(QStringLiteral("frmConvert"));
  setWindowTitle(QStringLiteral("Convert RAS Output ASCII File to XML"));
  setWindowIcon(VadrelIcon());
  setFont(SansFont(8.25, false));
  CreateControls();
  SetTabOrder();
  resize(TwipsSize(6135, 1245));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window in the part of the screen that panels leave free: a 400 by 80 window in
    // an area of 1920 by 1040 at the origin gets its corner at 760, 480. Without a primary screen
    // the placing is left to the window system.
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  cmdConvert->setFocus();

  connect(cmdSelectFile, &QPushButton::clicked, this, &frmConvert::cmdSelectFile_Click);
  connect(cmdConvert, &QPushButton::clicked, this, &frmConvert::cmdConvert_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmConvert::cmdClose_Click);
}

// Defined here because the header only declares the converter class, and unique_ptr needs the
// complete type to delete it.
frmConvert::~frmConvert() = default;

// Each control has the window as its parent, so Qt deletes it with the window and the member
// pointers own nothing. The four numbers are left, top, width and height in twips.
void frmConvert::CreateControls() {
  lblRASOutputFile = Named(new QLabel(QStringLiteral("RAS Output File:"), this), "lblRASOutputFile");
  PlaceInTwips(lblRASOutputFile, 120, 96, 1212, 240);
  txtRASFileName = Named(new QLineEdit(this), "txtRASFileName");
  PlaceInTwips(txtRASFileName, 1980, 72, 3552, 312);
  cmdSelectFile = Named(new QPushButton(this), "cmdSelectFile");
  PlaceInTwips(cmdSelectFile, 5652, 72, 375, 348);
  cmdSelectFile->setIcon(QIcon(OpenFolderPicture()));
  cmdSelectFile->setIconSize(QSize(16, 15));
  cmdSelectFile->setToolTip(QStringLiteral("Select RAS Output File"));
  lblXML = Named(new QLabel(QStringLiteral("Corresponding XML File:"), this), "lblXML");
  PlaceInTwips(lblXML, 108, 468, 1824, 240);
  txtXMLFile = Named(new QLineEdit(this), "txtXMLFile");
  PlaceInTwips(txtXMLFile, 1980, 432, 3552, 312);
  cmdConvert = Named(new QPushButton(QStringLiteral("Convert RAS Output to XML"), this), "cmdConvert");
  PlaceInTwips(cmdConvert, 600, 840, 2295, 348);
  cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
  PlaceInTwips(cmdClose, 3240, 840, 2295, 348);
}

// Each call moves its second widget directly behind its first, so the calls have to follow the
// chain from front to back.
void frmConvert::SetTabOrder() {
  // Labels take no focus; the rest follow their designed tab positions.
  setTabOrder(cmdConvert, txtRASFileName);
  setTabOrder(txtRASFileName, cmdSelectFile);
  setTabOrder(cmdSelectFile, txtXMLFile);
  setTabOrder(txtXMLFile, cmdClose);
}

void frmConvert::cmdSelectFile_Click() {
  FileDialogRequest request;
  request.style = FileDialogRequest::Style::kOpen;
  request.title = "Select RAS Output File";
  request.filter = "RAS Output ASCII file|*.sdf|All Files|*.*";
  request.default_extension = "sdf";
  const std::optional<std::string> chosen = ui_.FileDialog(request);
  // A cancelled dialog keeps both boxes as they are.
  if (!chosen || chosen->empty()) return;
  try {
    // The input box is filled before the name is derived. When DeriveOutputName throws, as for
    // "ab", the box already shows the new choice while the XML box keeps its old text.
    txtRASFileName->setText(QString::fromStdString(*chosen));
    txtXMLFile->setText(QString::fromStdString(DeriveOutputName(*chosen)));
  } catch (const RunTimeError& error) {
    ReportError(ui_, "cmdSelectFile_Click", error.Description());
  }
}

void frmConvert::cmdConvert_Click() {
  try {
    // The converter keeps its registry between conversions; without this, profiles of an earlier
    // file would still be registered.
    converter_->Reset();
    const std::string input = txtRASFileName->text().toStdString();
    if (input.empty()) {
      ui_.MessageBox(kPickFirst);
      return;
    }
    const std::string typed_output = txtXMLFile->text().toStdString();
    // A derived name is used for this conversion only and is not written into the box.
    const std::string output =
        typed_output.empty() ? DeriveOutputName(input) : typed_output;
    {
      // The inner block ends the busy cursor before the success message appears. When the
      // conversion throws, unwinding removes it before the catch block reports.
      BusyCursor busy;
      converter_->ConvertToXMLFormat(input, output);
    }
    ui_.MessageBox(kSuccess);
  } catch (const RunTimeError& error) {
    ReportError(ui_, "cmdConvert_Click", error.Description());
  } catch (const std::bad_alloc&) {
    ReportError(ui_, "cmdConvert_Click", RunTimeError::OutOfMemory().Description());
  }
}

void frmConvert::cmdClose_Click() { close(); }
