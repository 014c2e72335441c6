// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The open-file dialog (ui/FileDialog.cpp), run by the window's Open: its
// kind, place and answers, and that it never opens the files it lists.
#include <QLineEdit>
#include <QScreen>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/ui/WindowFixture.h"
#include "ui/Placement.h"

using namespace detcalc::testing;

class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void realOpenDialog();
  void blockingFileInDialog_data();
  void blockingFileInDialog();
};

void FileDialogTest::initTestCase() { KeepSizeHintWarningsOut(); }

void FileDialogTest::realOpenDialog() {
  Fixture f;
  f.dialog->answer = nullptr;
  const QString typed = QString::fromStdString(f.cwd.path("no such file.txt"));
  QRect dialogFrame;
  QRect screenArea;
  QFileDialog::FileMode mode{};
  QStringList filters;
  QString caption;
  bool appModal = false;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    dialogFrame = d->frameGeometry();
    screenArea = d->screen()->availableGeometry();
    mode = d->fileMode();
    filters = d->nameFilters();
    caption = d->windowTitle();
    appModal = d->windowModality() == Qt::ApplicationModal;
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
  };
  f.form->Button2->click();
  QCOMPARE(mode, QFileDialog::AnyFile);
  QVERIFY(appModal);
  QCOMPARE(caption, QString("Open"));
  QVERIFY(filters.size() <= 1 && (filters.isEmpty() || filters[0].contains("(*)")));
  QCOMPARE(dialogFrame.topLeft(), detcalc::OpenDialogPosition(screenArea, dialogFrame.size()));
  // The typed name that does not exist comes back and Open reports it.
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, QString("File not found."));
  QCOMPARE(f.form->OpenDialog1->FileName(), typed);

  // Next time the dialog offers the last confirmed name; Cancel keeps it.
  QStringList offered;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    offered = d->selectedFiles();
    QTest::keyClick(d, Qt::Key_Escape);
  };
  f.form->Button2->click();
  QCOMPARE(offered, QStringList{typed});
  QCOMPARE(f.form->OpenDialog1->FileName(), typed);
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.form->memo1->toPlainText(), kMemoStart);
}

void FileDialogTest::blockingFileInDialog_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("error");  // what the first Open reports
  QTest::newRow("FIFO") << "fifo"
                        << "File access denied.";
  QTest::newRow("regular file named like /proc/kmsg") << "file"
                                                      << "";
}

// Reading some names blocks for good (a FIFO, a kernel pseudo file such as
// /proc/kmsg, which is a regular file). The dialog offers the last name again
// and lists its folder; it must do so without opening any file there.
void FileDialogTest::blockingFileInDialog() {
  QFETCH(QString, kind);
  QFETCH(QString, error);
  Fixture f;
  f.dialog->answer = nullptr;
  const QString chosen = QString::fromStdString(f.cwd.path("kmsg"));
  if (kind == "fifo")
    QCOMPARE(::mkfifo(chosen.toLocal8Bit().constData(), 0600), 0);
  else
    f.write("kmsg", "7\n");
  f.write("other", "1 2\n3 4\n");

  f.catcher.onFileDialog = [&](QFileDialog* d) {
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(chosen);
    QTest::keyClick(name, Qt::Key_Return);
  };
  f.form->Button2->click();
  QCOMPARE(int(f.catcher.boxes.size()), error.isEmpty() ? 0 : 1);
  if (!error.isEmpty()) QCOMPARE(f.catcher.boxes[0].text, error);

  // Every opening of a file in the folder from now on.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(::inotify_add_watch(watch, f.cwd.dir().c_str(), IN_OPEN) >= 0);

  QStringList offered;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    QTest::qWait(500);  // the dialog lists the folder meanwhile
    offered = d->selectedFiles();
    QTest::keyClick(d, Qt::Key_Escape);
  };
  f.form->Button2->click();
  QCOMPARE(offered, QStringList{chosen});

  QStringList opened;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (!(event->mask & IN_ISDIR)) opened << QString::fromLocal8Bit(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  QCOMPARE(opened, QStringList());
}

int main(int argc, char** argv) { return RunWindowTests<FileDialogTest>(argc, argv); }

#include "FileDialogTest.moc"
