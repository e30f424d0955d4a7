#pragma once

class QWidget;

// An integer tag on any widget (0 when none), as row buttons and length-limited fields use it.
class ViewTag {
public:
    static void set(QWidget* view, int tag);
    static int of(const QWidget* view);
    // The first descendant of view (view included) with the tag, or nullptr.
    static QWidget* find(QWidget* view, int tag);
};
