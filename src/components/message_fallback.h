#pragma once
// What the user sees when the desktop has no program for an SMS or WhatsApp
// link: a dialog saying so, with the prepared message and a button that
// copies it, so the text can still be sent from a phone. The caller shows
// it only when the message service says the link was not handed on.

#include <QString>

#include <functional>

class QWidget;

namespace tallyvo {

class AppDialog;

enum class MessageChannel { sms, whatsApp };

// Dialog "messageFallbackDialog": the text in "unsentMessageText" (read
// only), "copyMessageButton" (the text to the clipboard, then "Message
// copied") and "dialogOk" ("Close"). `onCopied` runs once, at the first
// copy: the message was handed on to the user.
AppDialog* showUnsentMessage(QWidget* parent, MessageChannel channel, const QString& phone, const QString& text,
                             std::function<void()> onCopied = {});

}  // namespace tallyvo
