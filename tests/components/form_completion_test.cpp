/*
 * Checks how a finished form hands over its result: to the host it is embedded in, or else by
 * popping itself off the navigator's stack. The table of console pages is tested as well, for the
 * numbers it takes.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/form_completion.h"
#include "core/console_pages.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Records what it is told. Being both a widget and an EmbeddedFormHost, it can be found among the
// form's parents.
class Host final : public QWidget, public EmbeddedFormHost {
public:
    QWidget* finished = nullptr;
    std::any result;
    void formFinished(QWidget* form, const std::any& r) override {
        finished = form;
        result = r;
    }
};

TEST(FormCompletionTest, EmbeddedFormReachesItsHostAndLeavesTheStackAlone) {
    test::UiFixture ui;
    auto* host = new Host;
    auto* form = new QWidget(host);
    auto* field = new QLineEdit(form);
    ui.navigator->pushPage(host);
    ASSERT_EQ(ui.navigator->depth(), 1);

    // Called from a child of the form, as a save button's slot would be.
    EXPECT_TRUE(finishForm(ui.ctx, field->parentWidget(), 7));
    EXPECT_EQ(host->finished, form);
    EXPECT_EQ(std::any_cast<int>(host->result), 7);
    // Still one: the host page must not be popped along with its form.
    EXPECT_EQ(ui.navigator->depth(), 1);
}

TEST(FormCompletionTest, PushedFormPopsWithItsResult) {
    test::UiFixture ui;
    ui.navigator->pushPage(new QWidget);
    std::any got;
    auto* form = new QWidget;
    // The callback gets the result when the page is popped.
    ui.navigator->pushPage(form, true, [&](const std::any& r) { got = r; });
    ASSERT_EQ(ui.navigator->depth(), 2);

    EXPECT_TRUE(finishForm(ui.ctx, form, QString("saved")));
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(std::any_cast<QString>(got), QString("saved"));

    // Neither embedded nor on the stack, so there is nobody to finish to and the call returns
    // false.
    QWidget orphan;
    EXPECT_FALSE(finishForm(ui.ctx, &orphan));
}

// Numbers run from 0 to 47: both ends are taken, 48 and -1 throw, and so does a second 47. Gaps
// such as 32 are allowed.
TEST(ConsolePageTableTest, RefusesNumbersOutsideTheTableAndTwice) {
    ConsolePageTable table;
    table.add(0, [](AppContext&) { return new QWidget; });
    table.add(47, [](AppContext&) { return new QWidget; });
    EXPECT_THROW(table.add(47, [](AppContext&) { return new QWidget; }), std::logic_error);
    EXPECT_THROW(table.add(48, [](AppContext&) { return new QWidget; }), std::logic_error);
    EXPECT_THROW(table.add(-1, [](AppContext&) { return new QWidget; }), std::logic_error);
    EXPECT_TRUE(table.contains(0));
    EXPECT_FALSE(table.contains(32));
    EXPECT_EQ(table.numbers(), (std::vector<int>{0, 47}));
}

}  // namespace
}  // namespace tallyvo
