// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QScreen>

#include "matrix/OsFiles.h"
#include "ui/Placement.h"

namespace detcalc {

namespace {

QMimeType TypeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

}  // namespace

QString DialogStartFolder(const QString& rememberedName) {
  if (!rememberedName.isEmpty()) {
    const QFileInfo name(rememberedName);
    const QString folder = name.absolutePath();
    if (QFileInfo(folder).isDir() && !OnKernelFileSystem(QFile::encodeName(folder).toStdString()))
      return folder;
  }
  return QDir::currentPath();
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  // Folders, drives and links take Qt's icons, which never read a file.
  if (!info.isFile()) return QFileIconProvider::icon(info);
  const QIcon themed = QIcon::fromTheme(TypeByName(info).iconName());
  return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  if (!info.isFile()) return QFileIconProvider::type(info);
  const QMimeType mime = TypeByName(info);
  return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

QRect PlacedFileDialog::Area() const {
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr || active == this)
    active = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QScreen* placeOn = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
  return placeOn != nullptr ? placeOn->availableGeometry() : QRect();
}

void PlacedFileDialog::showEvent(QShowEvent* event) {
  // The window system frames the dialog only once it is shown; until then
  // its frame is taken to be like its owner's, and the dialog's inner corner
  // is placed inside that frame.
  QSize frame = frameGeometry().size();
  QPoint inner;
  if (frame == size() && parentWidget() != nullptr) {
    const QWidget* owner = parentWidget()->window();
    frame += owner->frameGeometry().size() - owner->size();
    inner = owner->geometry().topLeft() - owner->frameGeometry().topLeft();
  }
  const QRect area = Area();
  if (area.isValid()) move(OpenDialogPosition(area, frame) + inner);
  QFileDialog::showEvent(event);
}

bool PlacedFileDialog::event(QEvent* event) {
  const bool handled = QFileDialog::event(event);
  const QEvent::Type type = event->type();
  if (!framePlaced_ && isVisible() &&
      (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)) {
    const QRect frame = frameGeometry();
    if (frame.size() != size()) {
      // Framed: placed again when the frame differs from the estimate.
      framePlaced_ = true;
      const QRect area = Area();
      const QPoint at = OpenDialogPosition(area, frame.size());
      if (area.isValid() && frame.topLeft() != at) move(at);
    }
  }
  return handled;
}

bool TOpenDialog::Execute(QWidget* owner) {
  // Qt's own dialog rather than the desktop's, so that it is placed as below
  // and behaves the same on every desktop.
  // The starting folder is listed as soon as the dialog is made, before it
  // takes the icon provider below: never a kernel folder.
  PlacedFileDialog dialog(owner != nullptr ? owner->window() : nullptr, QString(),
                          DialogStartFolder(fileName_));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of something that does not exist is returned as it is; the
  // Open command reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setSizeGripEnabled(true);
  // Set before any name is selected: selecting one looks its type up, which
  // Qt's own provider does by reading the file.
  static NameOnlyIconProvider iconProvider;
  dialog.setIconProvider(&iconProvider);
  if (!fileName_.isEmpty()) dialog.selectFile(fileName_);

  const int result = dialog.exec();
  if (result != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.first();
  return true;
}

}  // namespace detcalc
