// The names the tool gives type values are the ones the window's type chooser shows.
#include "dialogs.h"
#include "form1.h"
#include "recordmodel.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

// Nothing here opens a dialog; any call would be a fault of the test.
class NoDialogs : public Dialogs {
public:
    void MsgBox(QWidget*, const QString& text, Icon, const QString&) override
    {
        ADD_FAILURE() << text.toStdString();
    }
    bool AskYesNo(QWidget*, const QString& text, const QString&, Answer) override
    {
        ADD_FAILURE() << text.toStdString();
        return false;
    }
    QString InputBox(QWidget*, const QString& prompt, const QString&, const QString&) override
    {
        ADD_FAILURE() << prompt.toStdString();
        return {};
    }
    std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QList<FileFilter>&, const QString&,
                                           const QString&) override
    {
        ADD_FAILURE();
        return std::nullopt;
    }
    std::optional<orvandel::DetailsEdit> EditAttack(QWidget*, const AttackDetails&) override
    {
        ADD_FAILURE();
        return std::nullopt;
    }
    void EndProgram(int) override { ADD_FAILURE(); }
};

} // namespace

TEST(CliWindow, TypeNamesAreTheWindowsTypeChooser)
{
    NoDialogs dialogs;
    Form1 form(QStringLiteral("/nonexistent"), dialogs);
    const auto* chooser = form.findChild<QComboBox*>(QStringLiteral("cmbType"));
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < chooser->count(); ++i)
        shown.push_back(chooser->itemText(i).toStdString());
    EXPECT_EQ(shown, orvandel::TypeNames());
}
