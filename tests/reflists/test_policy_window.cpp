// The insurance editor on a fixture database: both pages' controls, the company and
// policy lists and forms, the company popup, the record commands and their failures.
#include <QKeyEvent>

#include "RefListFixture.h"
#include "app/App.h"

namespace {

using reflists::MainRefresh;

// Works the insurance editor through its lists, fields and buttons and compares what it shows with
// what direct queries find in the tables. A typical test stores rows, opens the window, selects a
// row to load the form, presses a command, and then checks list, popup, form, stored row and
// recorded main window refreshes together. Two helpers define the blank state that each page
// returns to when no record is loaded. Rows have to be stored before the window opens if its lists
// are to show them, and answers to questions have to be queued before the press that asks.
class PolicyWindowTest : public RefListTest {
 protected:
  // As the Settings menu opens it.
  PolicyDef* open() {
    // The company fill is a separate call after showing, and it fills the popup on the policy page
    // as well as the company list.
    PolicyDef* w = PolicyDefInstance();
    w->Show();
    w->fillInsCompaniesList();
    return w;
  }
  // True only with no company loaded. One enabled or non-empty field is enough to fail it, and the
  // buttons must be in their opposite state: Add New offered, Save and Delete hidden.
  static bool companyIdle(PolicyDef* w) {
    for (platform::TextField* f : w->companyFields())
      if (f->isEnabled() || !f->text().isEmpty()) return false;
    return w->companyID()->text() == "-1" && w->SaveCompanyButton()->isHidden() &&
           w->DeleteCompanyButton()->isHidden() && !w->AddNewCompanyButton()->isHidden();
  }
  // The same for the policy page, with the popup disabled too. It does not look at the popup's
  // selection, so tests check that themselves. It also wants the company identifier at "-1", so it
  // is false after a company has been added with no policy loaded, since that puts the new
  // company's identifier there.
  static bool policyIdle(PolicyDef* w) {
    for (platform::TextField* f : w->policyFields())
      if (f->isEnabled() || !f->text().isEmpty()) return false;
    return !w->companyPopup()->isEnabled() && w->policyID()->text() == "-1" &&
           w->policyCompanyID()->text() == "-1" && w->SavePolicyButton()->isHidden() &&
           w->DeletePolicyButton()->isHidden() && !w->AddNewPolicyButton()->isHidden();
  }
  static QStringList popupRows(PolicyDef* w) {
    QStringList out;
    for (int i = 0; i < w->companyPopup()->rowCount(); ++i) out << w->companyPopup()->rowText(i);
    return out;
  }
};

TEST_F(PolicyWindowTest, ControlsOfBothPagesStandWhereTheDesignPutsThem) {
  PolicyDef* w = open();
  EXPECT_EQ(w->title(), "Insurance Company/Policy Definitions");
  EXPECT_EQ(w->contentWidth(), 708);
  EXPECT_EQ(w->contentHeight(), 426);
  EXPECT_EQ(w->TabPanel1()->pageCount(), 2);
  EXPECT_EQ(w->TabPanel1()->caption(0), "Insurance Companies");
  EXPECT_EQ(w->TabPanel1()->caption(1), "Policies");
  EXPECT_EQ(w->TabPanel1()->value(), 0);
  // The controls of both pages are measured from one origin, so the two lists overlap in these
  // numbers. The tab panel ends at 9+690=699 across and 58+360=418 down, inside the 708 by 426
  // content.
  expectControls(w, {{"Rectangle1", {0, -2, 708, 48}, nullptr},
                     {"windowTitle", {170, 10, 426, 24}, "Insurance Companies and Policies "},
                     {"logoCanvas", {2, 0, 132, 41}, nullptr},
                     {"TabPanel1", {9, 58, 690, 360}, nullptr},
                     {"InsCompaniesList", {19, 89, 330, 270}, nullptr},
                     {"Label1", {364, 96, 68, 21}, "Agent:"},
                     {"compAgent", {438, 95, 240, 24}, "Agent:"},
                     {"Label10", {364, 130, 68, 21}, "Company:"},
                     {"compName", {438, 129, 240, 24}, "Company:"},
                     {"Label2", {364, 166, 68, 21}, "Address:"},
                     {"compAddress1", {438, 165, 240, 24}, nullptr},
                     {"Label4", {364, 200, 68, 21}, "City:"},
                     {"compCity", {438, 199, 240, 24}, nullptr},
                     {"Label5", {364, 236, 68, 21}, "State:"},
                     {"compState", {438, 235, 66, 24}, nullptr},
                     {"Label7", {520, 237, 58, 21}, "Zipcode:"},
                     {"compZipcode", {587, 236, 90, 24}, nullptr},
                     {"Label6", {364, 270, 68, 21}, "Country:"},
                     {"compCountry", {438, 269, 240, 24}, nullptr},
                     {"Label8", {364, 304, 68, 21}, "Phone #"},
                     {"compPhone", {438, 303, 149, 24}, nullptr},
                     {"Label9", {364, 340, 68, 21}, "Email:"},
                     {"compEmail", {438, 339, 240, 24}, nullptr},
                     {"DeleteCompanyButton", {29, 376, 137, 27}, "Delete Company"},
                     {"AddNewCompanyButton", {186, 376, 137, 27}, "Add New Company"},
                     {"companyID", {361, 373, 50, 24}, nullptr},
                     {"doneButton", {423, 376, 85, 27}, "Done"},
                     {"SaveCompanyButton", {541, 376, 137, 27}, "Save Changes"},
                     {"PoliciesList", {24, 95, 261, 270}, nullptr},
                     {"Label11", {313, 107, 68, 21}, "Policy #"},
                     {"policyNumber", {411, 106, 269, 24}, "Policy #"},
                     {"Label12", {313, 144, 82, 21}, "Policy Name:"},
                     {"policyName", {411, 144, 269, 24}, nullptr},
                     {"Label13", {313, 181, 86, 21}, "Company:"},
                     {"companyPopup", {411, 181, 267, 22}, "Company"},
                     {"Label14", {313, 217, 82, 21}, "Value:"},
                     {"policyValue", {411, 216, 269, 24}, nullptr},
                     {"Label15", {313, 253, 82, 21}, "Expiration:"},
                     {"policyExpDate", {411, 252, 117, 24}, nullptr},
                     {"Label16", {313, 289, 82, 21}, "Deductible:"},
                     {"policyDeductible", {411, 288, 117, 24}, nullptr},
                     {"policyID", {331, 341, 50, 24}, nullptr},
                     {"policyCompanyID", {393, 341, 50, 24}, nullptr},
                     {"DeletePolicyButton", {56, 378, 137, 27}, "Delete Policy"},
                     {"AddNewPolicyButton", {213, 379, 137, 27}, "Add New Policy"},
                     {"doneButton1", {391, 378, 85, 27}, "Done"},
                     {"SavePolicyButton", {512, 377, 137, 27}, "Save Changes"}});
  // The two delete buttons have different colours, so one style shared by both would fail here.
  EXPECT_EQ(w->DeleteCompanyButton()->backColor(), QColor(0xB0, 0x0F, 0x37));
  EXPECT_EQ(w->DeleteCompanyButton()->captionColor(), QColor(Qt::white));
  EXPECT_EQ(w->DeletePolicyButton()->captionColor(), QColor(0x80, 0x00, 0x00));
  EXPECT_EQ(w->DeletePolicyButton()->backColor(), QColor(0xF2, 0xEB, 0xD0));
  // The second column has width 0 and takes no room. The first is reported as 330 even though the
  // list itself is only 261 wide.
  EXPECT_EQ(w->PoliciesList()->columnWidths(), "330,0");
  EXPECT_EQ(w->PoliciesList()->columnWidth(0), 330);
  EXPECT_TRUE(w->compAgent()->acceptTabs());
  EXPECT_TRUE(w->policyDeductible()->acceptTabs());
  EXPECT_FALSE(w->policyID()->acceptTabs());
  // With empty tables and nothing selected, opening has to leave both pages blank.
  EXPECT_TRUE(companyIdle(w));
  EXPECT_TRUE(policyIdle(w));
}

TEST_F(PolicyWindowTest, ListsAndPopupFollowTheTables) {
  const qint64 acme = addCompany("Acme");
  addCompany("beta");
  addPolicy("P-2", "Home", acme);
  // A policy without a number is listed by its name alone, with no leading blank, and comes before
  // "P-2 Home" although it was stored later.
  addPolicy("", "Car", acme);
  PolicyDef* w = open();
  EXPECT_EQ(listColumn(w->InsCompaniesList()), QStringList({"Acme", "beta"}));
  EXPECT_EQ(popupRows(w), QStringList({"Acme", "beta"}));
  // The popup has rows by now, but none is chosen until a policy is loaded.
  EXPECT_EQ(w->companyPopup()->listIndex(), -1);
  EXPECT_EQ(listColumn(w->PoliciesList()), QStringList({"Car", "P-2 Home"}));
  EXPECT_TRUE(dialogs.shown().empty());

  // Loading a policy selects its company; keys never change the choice.
  w->PoliciesList()->setListIndex(1);
  EXPECT_EQ(w->policyName()->text(), "Home");
  EXPECT_EQ(w->policyCompanyID()->text(), QString::number(acme));
  EXPECT_EQ(w->companyPopup()->text(), "Acme");
  EXPECT_TRUE(w->AddNewPolicyButton()->isHidden());
  // In an ordinary combo box, Down would move on to "beta" and typing B would find it, so either
  // key would show up as a changed company.
  ev::key(w->companyPopup(), Qt::Key_Down);
  ev::key(w->companyPopup(), Qt::Key_B, "b");
  EXPECT_EQ(w->companyPopup()->text(), "Acme");

  // A click under the last row deselects, which has to blank the form and clear the popup's
  // choice.
  clickBelowRows(w->PoliciesList());
  EXPECT_TRUE(policyIdle(w));
  EXPECT_EQ(w->companyPopup()->listIndex(), -1);
}

TEST_F(PolicyWindowTest, CompanyAddSaveAndDelete) {
  const qint64 other = addCompany("Zed");
  PolicyDef* w = open();
  w->AddNewCompanyButton()->press();
  // Kept as text, because the identifier fields and the popup's tag are compared as text.
  const QString id = text("SELECT iInsCompID FROM tblInsCompanies WHERE cOrg='NEW COMPANY'");
  // The new company stands last although it sorts before "Zed": the list appends it and selects
  // it. The popup checked below is in sorted order straight away, and the list is sorted again
  // after the save.
  EXPECT_EQ(listColumn(w->InsCompaniesList()), QStringList({"Zed", "NEW COMPANY"}));
  EXPECT_EQ(w->InsCompaniesList()->listIndex(), 1);
  EXPECT_EQ(w->companyID()->text(), id);
  EXPECT_EQ(w->compName()->text(), "NEW COMPANY");
  EXPECT_TRUE(w->compName()->isEnabled());
  // No policy is loaded: a policy added next belongs to the new company, which the popup offers at once.
  EXPECT_EQ(w->policyCompanyID()->text(), id);
  EXPECT_EQ(popupRows(w), QStringList({"NEW COMPANY", "Zed"}));
  EXPECT_EQ(w->companyPopup()->selectedTag(), id);

  // The order is that of the form's fields, with country before zipcode, and the query below joins
  // its columns in the same order. The apostrophe in "Alpha's" would break a statement that pasted
  // the text in unquoted.
  const QStringList values{"agent", "Alpha's", "addr", "city", "st", "co", "zip", "ph", "em"};
  for (size_t i = 0; i < 9; ++i) w->companyFields()[i]->setText(values[static_cast<int>(i)]);
  w->SaveCompanyButton()->press();
  EXPECT_TRUE(dialogs.shown().empty());
  // In SQL, joining with a NULL gives NULL, so the three columns the form does not hold go through
  // ifnull. Their three dashes make the ending "|---" and show that the add and the save left them
  // NULL.
  EXPECT_EQ(text("SELECT cAgent||'|'||cOrg||'|'||cAddress1||'|'||cCity||'|'||cState||'|'||cCountry||'|'||cZipcode||"
                 "'|'||cPhone||'|'||cEmail||'|'||ifnull(cDesc,'-')||ifnull(cAddress2,'-')||ifnull(cWebsite,'-') "
                 "FROM tblInsCompanies WHERE iInsCompID=?",
                 {id}),
            values.join('|') + "|---");
  // The renamed company has moved to its sorted place, ahead of "Zed".
  EXPECT_EQ(listColumn(w->InsCompaniesList()), QStringList({"Alpha's", "Zed"}));
  EXPECT_TRUE(companyIdle(w));
  // Saving a company asks nothing of the main window, unlike saving a policy.
  EXPECT_TRUE(refreshes.empty());

  // Deleting a company its policies name leaves them with no company.
  const qint64 pol = addPolicy("1", "p", other);
  // Row 1 is "Zed" after the save has sorted the list. The policy naming it went straight into the
  // table, so the window has never listed it.
  w->InsCompaniesList()->setListIndex(1);
  dialogs.queueAnswer(true);
  w->DeleteCompanyButton()->press();
  EXPECT_EQ(dialogs.questions(), QStringList({"Are you sure you want to delete this company?"}));
  EXPECT_EQ(listColumn(w->InsCompaniesList()), QStringList({"Alpha's"}));
  EXPECT_EQ(popupRows(w), QStringList({"Alpha's"}));
  // The reference is reset in the table itself, whether or not the policy is on screen.
  EXPECT_EQ(text("SELECT iInsCompID FROM tblInsPolicies WHERE iPolicyID=?", {pol}), "-1");
  EXPECT_TRUE(companyIdle(w));
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(PolicyWindowTest, AddNewCompanyLeavesALoadedPolicysCompanyAlone) {
  const qint64 acme = addCompany("Acme");
  addPolicy("1", "p", acme);
  PolicyDef* w = open();
  // The loaded policy is what differs from the test above, where the form was blank and took over
  // the new company.
  w->PoliciesList()->setListIndex(0);
  w->AddNewCompanyButton()->press();
  EXPECT_EQ(w->policyCompanyID()->text(), QString::number(acme));
  // The popup is rebuilt with the new row, yet the choice stays with the loaded policy's company.
  EXPECT_EQ(popupRows(w), QStringList({"Acme", "NEW COMPANY"}));
  EXPECT_EQ(w->companyPopup()->text(), "Acme");
}

TEST_F(PolicyWindowTest, PolicyAddSaveAndDeleteWithTheMainWindowRefreshes) {
  const qint64 acme = addCompany("Acme");
  const qint64 beta = addCompany("Beta");
  addPolicy("Z", "last");
  PolicyDef* w = open();
  w->AddNewPolicyButton()->press();
  const QString id = text("SELECT iPolicyID FROM tblInsPolicies WHERE cPolicyName='NEW POLICY'");
  // No company was chosen when the policy was added, so it is stored with -1.
  EXPECT_EQ(text("SELECT iInsCompID FROM tblInsPolicies WHERE iPolicyID=?", {id}), "-1");
  // As with companies, the new row is appended and selected; sorted by its empty number it would
  // come first.
  EXPECT_EQ(listColumn(w->PoliciesList()), QStringList({"Z last", "NEW POLICY"}));
  EXPECT_EQ(w->PoliciesList()->listIndex(), 1);
  EXPECT_EQ(w->policyID()->text(), id);
  EXPECT_TRUE(w->policyName()->isEnabled());
  EXPECT_TRUE(refreshes.empty());

  w->policyNumber()->setText("A-1");
  w->policyName()->setText("Home's");
  w->policyValue()->setText("100");
  w->policyExpDate()->setText("soon");
  w->policyDeductible()->setText("5");
  // The popup lists Acme and then Beta, so index 1 is Beta, whose identifier the save has to
  // store.
  w->companyPopup()->setListIndex(1);
  w->SavePolicyButton()->press();
  EXPECT_TRUE(dialogs.shown().empty());
  // The expiration is free text: "soon" is stored as typed. The two dashes at the end stand for
  // the spare columns, still NULL.
  EXPECT_EQ(text("SELECT cPolicyNum||'|'||cPolicyName||'|'||cValue||'|'||cExpirationDate||'|'||cDeductible||'|'||"
                 "iInsCompID||'|'||ifnull(cSpare1,'-')||ifnull(cSpare2,'-') FROM tblInsPolicies WHERE iPolicyID=?",
                 {id}),
            QStringLiteral("A-1|Home's|100|soon|5|%1|--").arg(beta));
  EXPECT_EQ(listColumn(w->PoliciesList()), QStringList({"A-1 Home's", "Z last"}));
  EXPECT_EQ(w->PoliciesList()->listIndex(), -1);
  EXPECT_TRUE(policyIdle(w));
  // The comparison covers the order as well: the view filter first, then the policy popups, once
  // each.
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::PolicyPopups}));

  // No company chosen stores -1.
  refreshes.clear();
  // The saved policy is now row 0, since "A-1 Home's" sorts before "Z last".
  w->PoliciesList()->setListIndex(0);
  EXPECT_EQ(w->companyPopup()->text(), "Beta");
  w->companyPopup()->setListIndex(-1);
  w->SavePolicyButton()->press();
  EXPECT_EQ(text("SELECT iInsCompID FROM tblInsPolicies WHERE iPolicyID=?", {id}), "-1");
  (void)acme;

  // The asset names the policy in both of its policy columns, so the delete has two references to
  // reset. The recorded refreshes are cleared afterwards because the save above added its own.
  const qint64 a = addAsset("a", {}, {}, {}, -1, -1, id.toLongLong(), id.toLongLong());
  refreshes.clear();
  w->PoliciesList()->setListIndex(0);
  dialogs.queueAnswer(true);
  w->DeletePolicyButton()->press();
  EXPECT_EQ(dialogs.questions(), QStringList({"Are you sure you want to delete this policy?"}));
  EXPECT_EQ(listColumn(w->PoliciesList()), QStringList({"Z last"}));
  EXPECT_EQ(text("SELECT iPolicyID||','||iPolicyID2 FROM tblAssets WHERE iAssetID=?", {a}), "-1,-1");
  EXPECT_TRUE(policyIdle(w));
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::PolicyPopups}));
}

// Companies that could not be read say so in the popup and leave a stored policy's company
// as it is: a save of its other fields does not store "no company" over it.
TEST_F(PolicyWindowTest, CompaniesThatCouldNotBeReadKeepAPolicysCompany) {
  const qint64 acme = addCompany("Acme");
  addPolicy("P-2", "Home", acme);
  // Renaming the table makes the company query fail while the database still opens and the
  // policies can be read.
  ASSERT_TRUE(db().execute("ALTER TABLE tblInsCompanies RENAME TO companies_away"));
  PolicyDef* w = open();
  EXPECT_EQ(w->companyPopup()->rowCount(), 0);
  // An empty popup alone would look like a database without companies; the placeholder tells the
  // two apart.
  EXPECT_EQ(w->companyPopup()->placeholderText(), "(could not be read)");
  // The popup has no row to select for this policy, so the save cannot take the company from the
  // choice and must keep the stored one.
  w->PoliciesList()->setListIndex(0);
  w->policyName()->setText("Home, edited");
  w->SavePolicyButton()->press();
  EXPECT_EQ(text("SELECT cPolicyName||'|'||iInsCompID FROM tblInsPolicies"), QStringLiteral("Home, edited|%1").arg(acme));

  ASSERT_TRUE(db().execute("ALTER TABLE companies_away RENAME TO tblInsCompanies"));
  // Only a new fill notices that the table is back; it removes the placeholder and restores the
  // rows.
  w->fillInsCompaniesList();
  EXPECT_TRUE(w->companyPopup()->placeholderText().isEmpty());
  // The save blanked the form, so the policy has to be loaded again before its company can show.
  w->PoliciesList()->setListIndex(0);
  EXPECT_EQ(w->companyPopup()->text(), "Acme");
}

TEST_F(PolicyWindowTest, FailuresAreReportedAndChangeNothingOnScreen) {
  addCompany("Acme");
  const qint64 pol = addPolicy("1", "p");
  PolicyDef* w = open();
  w->PoliciesList()->setListIndex(0);
  // Differs from the stored "p", so a form that was reloaded or blanked after the failure would be
  // noticed.
  w->policyName()->setText("typed");
  // Refuses one kind of statement on one table, so the save can still read its row and fails only
  // at the write.
  refuse("UPDATE", "tblInsPolicies");
  w->SavePolicyButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: UPDATE refused");
  EXPECT_EQ(w->policyName()->text(), "typed");
  EXPECT_EQ(w->PoliciesList()->listIndex(), 0);

  refuse("DELETE", "tblInsPolicies");
  dialogs.queueAnswer(true);
  w->DeletePolicyButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: DELETE refused");
  EXPECT_EQ(w->PoliciesList()->rowCount(), 1);

  // Add New is hidden while a policy is loaded, so the selection is dropped first.
  w->PoliciesList()->setListIndex(-1);
  refuse("INSERT", "tblInsPolicies");
  w->AddNewPolicyButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: INSERT refused");
  EXPECT_EQ(w->PoliciesList()->rowCount(), 1);
  EXPECT_TRUE(policyIdle(w));

  refuse("INSERT", "tblInsCompanies");
  w->AddNewCompanyButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: INSERT refused");
  EXPECT_EQ(listColumn(w->InsCompaniesList()), QStringList({"Acme"}));
  // A successful add would have put the new company's identifier here.
  EXPECT_EQ(w->policyCompanyID()->text(), "-1");
  EXPECT_TRUE(companyIdle(w));
  EXPECT_TRUE(refreshes.empty());

  // A company deleted meanwhile: the save writes nothing.
  w->InsCompaniesList()->setListIndex(0);
  // Deletes the row behind the window's back while the form still holds it.
  exec("DELETE FROM tblInsCompanies");
  w->compName()->setText("typed");
  w->SaveCompanyButton()->press();
  // A missing row is not a database error, so the notice has its own wording without the "Sorry"
  // prefix.
  EXPECT_EQ(dialogs.lastNotice(), "This company is no longer in the database; nothing was saved.");
  // Still 0, so the save did not put the deleted company back.
  EXPECT_EQ(rows("tblInsCompanies"), 0);
  (void)pol;
}

TEST_F(PolicyWindowTest, DoneKeepsThePoliciesTheMenuRefillsTheCompanies) {
  addCompany("Acme");
  addPolicy("1", "p");
  PolicyDef* w = open();
  w->TabPanel1()->setValue(1);
  w->PoliciesList()->setListIndex(0);
  w->policyValue()->setText("unsaved");
  // Gives the later refill of the companies a selection and a loaded form to drop.
  w->InsCompaniesList()->setListIndex(0);
  w->doneButton1()->press();
  // Done only hides the window. The same instance is shown again below, which is how the page, the
  // selection and the unsaved text survive.
  EXPECT_FALSE(w->isVisible());

  App app;
  EXPECT_TRUE(app._SettingsInsurance_Action());
  EXPECT_EQ(PolicyDefInstance(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->TabPanel1()->value(), 1);
  EXPECT_EQ(w->policyValue()->text(), "unsaved");
  EXPECT_EQ(w->PoliciesList()->listIndex(), 0);
  // The menu action fills the company list anew, so its selection goes and its form is blank,
  // while the policy page keeps both.
  EXPECT_EQ(w->InsCompaniesList()->listIndex(), -1);
  EXPECT_TRUE(companyIdle(w));
}

TEST_F(PolicyWindowTest, AMissingDatabaseIsReportedByEachListFill) {
  // The file has to be gone before the window opens, since opening is what reads the lists.
  QFile::remove(Module1::dbFilePath());
  open();
  // One notice for the policies and one for the companies; the popup, filled along with the
  // companies, adds no third.
  EXPECT_EQ(dialogs.notices().size(), 2);
  for (const QString& n : dialogs.notices()) EXPECT_TRUE(n.startsWith("Database does not exist at: ")) << n.toStdString();
  // SQLite by default creates a file that is not there when it opens one, which would hide the
  // loss behind an empty database.
  EXPECT_FALSE(QFile::exists(Module1::dbFilePath()));
}

}  // namespace
