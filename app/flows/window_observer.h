// The window's answers to a session's questions where no flow asks its own: the read-only archive
// question as a Yes/No confirmation; every other question answers no.
#pragma once

#include "session/session_observer.h"

class QWidget;

class TWindowObserver : public norvane::session::SessionObserver {
public:
    explicit TWindowObserver(QWidget* parent) : parent_(parent) {}
    bool askWriteReadOnly(const std::string& archive) override;

private:
    QWidget* parent_;
};
