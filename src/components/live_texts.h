#pragma once
// Shows every text of the text tables in the current language, whichever
// page shows it: a page sets its texts once, in English or through the
// tables, and never needs to redraw them on a change of language. Each
// label, button, group title, tab, placeholder, menu entry and dialog title
// whose text is a table text (after a leading symbol, or with a trailing
// colon) is shown through the tables when it appears, when its page sets a
// new text, and again at each change of language. Drop-down choices and
// typed text are left alone: code reads them back.

#include <QObject>
#include <QString>

class QWidget;

namespace tallyvo {

class AppLocalizations;
class LanguageProvider;

// `english` in the given language: its table form, keeping a leading symbol
// ("☺   Customers", "▦\nDashboard") and a trailing colon; any other text
// comes back as given. A menu text's doubled "&&" is kept doubled.
QString translatedText(const QString& english, const AppLocalizations& texts);
// The table text an English text carries (its core without the symbol or
// colon), or empty when it carries none.
QString tableTextOf(const QString& shown);

class LiveTexts : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application.
    explicit LiveTexts(LanguageProvider& language, QObject* parent = nullptr);
    ~LiveTexts() override;

    // Brings one widget's own texts (not its children's) to the language.
    static void apply(QWidget* widget, const AppLocalizations& texts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyEverywhere();

    LanguageProvider& language_;
};

}  // namespace tallyvo
