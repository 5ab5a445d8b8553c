// Texts the program shows. Each is written in Japanese, the program's own language, and marked
// with TESSEL_TEXT so that the translation tools (lupdate, told that TESSEL_TEXT is their
// QT_TRANSLATE_NOOP) collect it under its context; the editor looks the text up in that context
// when it shows it. The mark adds nothing at run time: TESSEL_TEXT("commands", "読込完了") is
// u"読込完了".
#pragma once

// The context of every text in commands/: the editor translates status texts, menu items and
// filters through it.
#define TESSEL_TEXT_CONTEXT "commands"

#define TESSEL_TEXT(context, text) u"" text
