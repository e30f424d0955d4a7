#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects, for its lifetime, the warnings Qt writes while painting ("QPainter::begin: ...",
// "Painter not active", "QWidget::repaint: Recursive repaint detected"...). Other messages go on
// to the handler that was installed before.
class PaintingWarnings {
public:
    PaintingWarnings();
    ~PaintingWarnings();
    PaintingWarnings(const PaintingWarnings&) = delete;
    PaintingWarnings& operator=(const PaintingWarnings&) = delete;

    QStringList messages() const;
    void clear();

    static bool isPaintingWarning(const QString& message);

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_ = nullptr;
};
