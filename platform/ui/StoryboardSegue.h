#pragma once

#include "ViewController.h"

#include <QString>

// How a segue shows its destination.
enum class SegueKind {
    Push,  // pushed on the source's navigation stack, animated
    Modal, // presented by the source, animated
    Custom // the segue class's own perform()
};

// One run of a storyboard segue: the source screen, the fresh destination and the identifier.
// The source's prepareForSegue() sees it before perform() shows the destination.
class StoryboardSegue {
public:
    StoryboardSegue(QString identifier, ViewController* source, ViewControllerPtr destination,
                    SegueKind kind = SegueKind::Push);
    virtual ~StoryboardSegue() = default;

    QString identifier() const { return identifier_; }
    ViewController* sourceViewController() const { return source_; }
    ViewController* destinationViewController() const { return destination_.get(); }
    ViewControllerPtr destination() const { return destination_; }
    template <class T>
    T* destinationAs() const
    {
        return dynamic_cast<T*>(destination_.get());
    }
    SegueKind kind() const { return kind_; }

    // Shows the destination as the kind says; custom segues override it.
    virtual void perform();

private:
    QString identifier_;
    QPointer<ViewController> source_;
    ViewControllerPtr destination_;
    SegueKind kind_;
};
