// The three kinds of message box the window shows: an information box, a plain box titled with
// the program's name, and a Yes/No confirmation. Titles follow the standard captions, so they
// read "信息" / "确认" while Chinese is chosen.
#pragma once

#include <QString>

class QWidget;

// A text of the message catalogue ("M05" -> its text in the current language).
QString Msg(const char* id);

void ShowInformation(QWidget* parent, const QString& text);
void ShowPlainMessage(QWidget* parent, const QString& text);
// True when the answer is Yes.
bool AskConfirmation(QWidget* parent, const QString& text);
