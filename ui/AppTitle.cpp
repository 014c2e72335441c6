// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/AppTitle.h"

#include <QApplication>
#include <QGuiApplication>

#include "ui/AppIcon.h"
#include "ui/AppId.h"

namespace detcalc {

QString ApplicationTitleFor(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() { return ApplicationTitleFor(QCoreApplication::applicationFilePath()); }

void SetUpDesktopIdentity() {
  const QString id = QString::fromLatin1(kAppId);
  QGuiApplication::setDesktopFileName(id);
  // The window system's class of every window (WM_CLASS) is the application
  // name: the desktop entry's StartupWMClass names the same id, so docks and
  // task switchers tie the window to its menu entry.
  QCoreApplication::setApplicationName(id);
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace detcalc
