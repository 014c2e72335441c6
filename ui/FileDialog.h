// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The open-file dialog's own behaviour: where it goes, and that it never
// reads the files it lists.
#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QString>
#include <QWidget>

namespace detcalc {

// Icons and type names by the file name alone. Qt's own provider reads each
// file's first bytes to find its type; reading a kernel pseudo file such as
// /proc/kmsg blocks for good, and with it the dialog and then the window.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// The folder the dialog starts in for a remembered file name: the name's own
// folder, unless it is missing or belongs to the kernel's /proc or /sys (whose
// listing alone can block), else the current folder.
QString DialogStartFolder(const QString& rememberedName);

// The open-file dialog, placed by OpenDialogPosition when it is shown. The
// frame is not known before the window system has framed the dialog, so it
// is estimated from the owner's frame first, and the dialog is placed again
// if its own frame, once reported, puts it elsewhere.
class PlacedFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect Area() const;  // usable area of the monitor it goes on
  bool framePlaced_ = false;
};

// What Open asks for the file to open: the window's OpenDialog1.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Runs modally over `owner`'s window. True after OK, with FileName() the
  // full path; false after Cancel, with FileName() unchanged.
  virtual bool Execute(QWidget* owner) = 0;
  virtual QString FileName() const = 0;
  // Remembers a file chosen elsewhere (the command line, a drop), as if it
  // had been chosen here.
  virtual void SetFileName(const QString& name) = 0;
};

// The open-file dialog: keeps the last confirmed file name and offers it the
// next time. The QFileDialog is built on each use, which keeps start-up fast.
class TOpenDialog : public FileChooser {
 public:
  bool Execute(QWidget* owner) override;
  QString FileName() const override { return fileName_; }
  void SetFileName(const QString& name) override { fileName_ = name; }

 private:
  QString fileName_;
};

}  // namespace detcalc
