// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace detcalc {

QPoint OpenDialogPosition(const QRect& monitorArea, const QSize& dialogFrame) {
  return {monitorArea.x() + (monitorArea.width() - dialogFrame.width()) / 2,
          monitorArea.y() + (monitorArea.height() - dialogFrame.height()) / 3};
}

QPoint FormStartPosition(const QRect& availableArea, const QSize& outer, const QPoint& designed) {
  auto fit = [](int at, int size, int areaStart, int areaSize) {
    const int last = areaStart + areaSize - size;  // the last start that still fits
    return std::max(areaStart, std::min(at, last));
  };
  return {fit(designed.x(), outer.width(), availableArea.x(), availableArea.width()),
          fit(designed.y(), outer.height(), availableArea.y(), availableArea.height())};
}

void PlacedFileDialog::Place(const QSize& frame) {
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr || active == this) active = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  QScreen* placeOn = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
  if (placeOn != nullptr) move(OpenDialogPosition(placeOn->availableGeometry(), frame));
}

void PlacedFileDialog::showEvent(QShowEvent* event) {
  // Until the window system frames the dialog, its frame is taken to be as
  // wide as its owner's.
  QSize frame = frameGeometry().size();
  if (frame == size() && parentWidget() != nullptr) {
    const QWidget* owner = parentWidget()->window();
    frame += owner->frameGeometry().size() - owner->size();
  }
  Place(frame);
  QFileDialog::showEvent(event);
}

bool PlacedFileDialog::event(QEvent* event) {
  const bool handled = QFileDialog::event(event);
  const QEvent::Type type = event->type();
  if (!framePlaced_ && isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)) {
    const QSize frame = frameGeometry().size();
    if (frame != size()) {
      framePlaced_ = true;
      Place(frame);
    }
  }
  return handled;
}

}  // namespace detcalc
