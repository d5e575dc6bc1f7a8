/*
 * Builds the insurance editor's window and carries its entries between two forms and the database.
 * Selecting a list row puts the row's tag into that page's id field, and loading, saving and
 * deleting work from the id field, not from the list. The pages meet in companyPopup_, the choice
 * shown, and policyCompanyID_, the company id last loaded or preset for the next policy. Adding,
 * saving and deleting need OpenDB to succeed, and a save or delete refills its list from the
 * table.
 */
#include "reflists/PolicyDef.h"

#include <QKeyEvent>

#include "app/Module1.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reflists/EditorCommands.h"
#include "reflists/EditorControls.h"
#include "reflists/MainWindowRefresh.h"
#include "reflists/RefListStore.h"

namespace {

// Stands in the id fields for "no entry". parseId refuses negative numbers, so a form holding it
// counts as having nothing loaded; stored as a policy's company it means that the policy names
// none.
const QString kNone = QStringLiteral("-1");

// One label and text field pair. A row's position ties the form to the table: index 3 of the
// company rows is compCity, companyFields_[3] and the column cCity. Moving a row without moving
// the column would store texts under the wrong column.
struct FieldDef {
  const char* label;
  const char* caption;
  QRect labelRect;
  const char* field;
  QRect fieldRect;
};

// The company form in the order of the table's columns.
const FieldDef kCompanyFields[9] = {
    {"Label1", "Agent:", {364, 96, 68, 21}, "compAgent", {438, 95, 240, 24}},
    {"Label10", "Company:", {364, 130, 68, 21}, "compName", {438, 129, 240, 24}},
    {"Label2", "Address:", {364, 166, 68, 21}, "compAddress1", {438, 165, 240, 24}},
    {"Label4", "City:", {364, 200, 68, 21}, "compCity", {438, 199, 240, 24}},
    {"Label5", "State:", {364, 236, 68, 21}, "compState", {438, 235, 66, 24}},
    {"Label6", "Country:", {364, 270, 68, 21}, "compCountry", {438, 269, 240, 24}},
    {"Label7", "Zipcode:", {520, 237, 58, 21}, "compZipcode", {587, 236, 90, 24}},
    {"Label8", "Phone #", {364, 304, 68, 21}, "compPhone", {438, 303, 149, 24}},
    {"Label9", "Email:", {364, 340, 68, 21}, "compEmail", {438, 339, 240, 24}},
};

// The policy form's text fields in the order of the table's columns.
const FieldDef kPolicyFields[5] = {
    {"Label11", "Policy #", {313, 107, 68, 21}, "policyNumber", {411, 106, 269, 24}},
    {"Label12", "Policy Name:", {313, 144, 82, 21}, "policyName", {411, 144, 269, 24}},
    {"Label14", "Value:", {313, 217, 82, 21}, "policyValue", {411, 216, 269, 24}},
    {"Label15", "Expiration:", {313, 253, 82, 21}, "policyExpDate", {411, 252, 117, 24}},
    {"Label16", "Deductible:", {313, 289, 82, 21}, "policyDeductible", {411, 288, 117, 24}},
};

// The caption is used twice, as the label's text and as the last argument of makeField, so both
// change together when a table row is edited.
platform::TextField* makeFormField(QWidget* page, const FieldDef& f) {
  platform::makeTextLabel(page, QString::fromLatin1(f.label), f.labelRect, QString::fromLatin1(f.caption),
                          reflists::kFormLabel);
  platform::TextField* field =
      reflists::makeField(page, QString::fromLatin1(f.field), f.fieldRect, QString::fromLatin1(f.caption));
  field->setAcceptTabs(true);
  return field;
}

}  // namespace

PolicyDef::PolicyDef() {
  applyDesign(platform::fixedDialogDesign(QStringLiteral("Insurance Company/Policy Definitions"), 708, 426));
  CreateControls();
}

// Defaulted here and not in the header, because mDB is a unique_ptr to a class the header only
// declares; its deletion needs the full type from platform/Database.h.
PolicyDef::~PolicyDef() = default;

void PolicyDef::CreateControls() {
  QWidget* c = content();
  tabPanel_ = platform::create<platform::TabPanel>(c, QStringLiteral("TabPanel1"), QRect(9, 58, 690, 360));
  // The carriage return separates the two tab captions. Their order has to match the page numbers
  // used below: 0 for companies, 1 for policies.
  tabPanel_->setTabDefinition(QStringLiteral("Insurance Companies\rPolicies"));
  tabPanel_->setValue(0);
  QWidget* companies = tabPanel_->page(0);
  QWidget* policies = tabPanel_->page(1);

  // ---- Page "Insurance Companies"
  companiesList_ = reflists::makeList(companies, QStringLiteral("InsCompaniesList"), QRect(19, 89, 330, 270), 1,
                                      QStringLiteral("Insurance companies"));
  companiesList_->setColumnWidths(QStringLiteral("330"));
  // The array and the table share the index, and the header's accessors rely on it: compName() is
  // companyFields_[1], the second row.
  for (size_t i = 0; i < companyFields_.size(); ++i) companyFields_[i] = makeFormField(companies, kCompanyFields[i]);
  deleteCompanyButton_ = platform::makeCreamButton(companies, QStringLiteral("DeleteCompanyButton"),
                                                   QRect(29, 376, 137, 27), QStringLiteral("Delete Company"));
  deleteCompanyButton_->setBackColor(reflists::kDeleteCompanyBack);
  deleteCompanyButton_->setCaptionColor(Qt::white);
  deleteCompanyButton_->setVisible(false);
  addNewCompanyButton_ = platform::makeCreamButton(companies, QStringLiteral("AddNewCompanyButton"),
                                                   QRect(186, 376, 137, 27), QStringLiteral("Add New Company"));
  companyID_ = reflists::makeIdField(companies, QStringLiteral("companyID"), QRect(361, 373, 50, 24),
                                     QStringLiteral("Company id"));
  doneButton_ = platform::makeCreamButton(companies, QStringLiteral("doneButton"), QRect(423, 376, 85, 27),
                                          QStringLiteral("Done"));
  saveCompanyButton_ = platform::makeCreamButton(companies, QStringLiteral("SaveCompanyButton"),
                                                 QRect(541, 376, 137, 27), QStringLiteral("Save Changes"));
  // Focus order: agent, name, address, city, state, country, zip code, phone, e-mail, list.
  for (size_t i = 0; i + 1 < companyFields_.size(); ++i) QWidget::setTabOrder(companyFields_[i], companyFields_[i + 1]);
  // The loop above makes eight links for the nine fields, with i running from 0 to 7; this one
  // leads on from the last field to the list.
  QWidget::setTabOrder(companyFields_[8], companiesList_);

  // ---- Page "Policies"
  policiesList_ = reflists::makeList(policies, QStringLiteral("PoliciesList"), QRect(24, 95, 261, 270), 1,
                                     QStringLiteral("Policies"));
  policiesList_->setColumnWidths(QStringLiteral("261"));
  // The first two fields are made apart from the rest so that the company label and popup come
  // between them and the value field, as they do on the page.
  policyFields_[0] = makeFormField(policies, kPolicyFields[0]);
  policyFields_[1] = makeFormField(policies, kPolicyFields[1]);
  platform::Label* companyLabel = platform::makeTextLabel(policies, QStringLiteral("Label13"), QRect(313, 181, 86, 21),
                                                         QStringLiteral("Company:"), reflists::kFormLabel);
  companyPopup_ = platform::create<platform::PopupMenu>(policies, QStringLiteral("companyPopup"), QRect(411, 181, 267, 22));
  companyLabel->nameControl(companyPopup_);
  // Starts at 2 because fields 0 and 1 exist already; starting at 0 would put a second pair of
  // controls on the page and lose the pointers to the first.
  for (size_t i = 2; i < policyFields_.size(); ++i) policyFields_[i] = makeFormField(policies, kPolicyFields[i]);
  policyID_ = reflists::makeIdField(policies, QStringLiteral("policyID"), QRect(331, 341, 50, 24), QStringLiteral("Policy id"));
  policyCompanyID_ = reflists::makeIdField(policies, QStringLiteral("policyCompanyID"), QRect(393, 341, 50, 24),
                                           QStringLiteral("Policy company id"));
  deletePolicyButton_ = platform::makeCreamButton(policies, QStringLiteral("DeletePolicyButton"),
                                                  QRect(56, 378, 137, 27), QStringLiteral("Delete Policy"));
  deletePolicyButton_->setCaptionColor(reflists::kDeleteCaption);
  deletePolicyButton_->setVisible(false);
  addNewPolicyButton_ = platform::makeCreamButton(policies, QStringLiteral("AddNewPolicyButton"),
                                                  QRect(213, 379, 137, 27), QStringLiteral("Add New Policy"));
  doneButton1_ = platform::makeCreamButton(policies, QStringLiteral("doneButton1"), QRect(391, 378, 85, 27),
                                           QStringLiteral("Done"));
  savePolicyButton_ = platform::makeCreamButton(policies, QStringLiteral("SavePolicyButton"), QRect(512, 377, 137, 27),
                                                QStringLiteral("Save Changes"));
  for (size_t i = 0; i + 1 < policyFields_.size(); ++i) QWidget::setTabOrder(policyFields_[i], policyFields_[i + 1]);
  // Tab goes from the deductible to the list and only then to the company popup, although the
  // popup sits between the name and value fields.
  QWidget::setTabOrder(policyFields_[4], policiesList_);
  QWidget::setTabOrder(policiesList_, companyPopup_);

  // ---- Header band
  const platform::HeaderBand band =
      reflists::makeEditorBand(c, QStringLiteral("Insurance Companies and Policies "), QRect(0, -2, 708, 48),
                               QRect(170, 10, 426, 24), QRect(2, 0, 132, 41));
  rectangle1_ = band.rectangle;
  windowTitle_ = band.title;
  logoCanvas_ = band.logo;

  // ---- Events
  connect(companiesList_, &platform::ListBox::Change, this,
          [this] { platform::guarded([&] { InsCompaniesList_Change(companiesList_); }); });
  companiesList_->sortColumnHook = [this](int column) {
    return platform::guardedValue(false, [&] { return InsCompaniesList_SortColumn(companiesList_, column); });
  };
  connect(policiesList_, &platform::ListBox::Change, this,
          [this] { platform::guarded([&] { PoliciesList_Change(policiesList_); }); });
  policiesList_->sortColumnHook = [this](int column) {
    return platform::guardedValue(false, [&] { return PoliciesList_SortColumn(policiesList_, column); });
  };
  // Binds a button to a handler through a member function pointer. The handlers ignore the button
  // and the coordinates, so 0, 0 will do, and their result is dropped.
  const auto bindButton = [this](platform::BevelButton* b, bool (PolicyDef::*h)(platform::BevelButton*, int, int)) {
    platform::onPress(b, this, [this, b, h] { (this->*h)(b, 0, 0); });
  };
  bindButton(deleteCompanyButton_, &PolicyDef::DeleteCompanyButton_MouseDown);
  bindButton(addNewCompanyButton_, &PolicyDef::AddNewCompanyButton_MouseDown);
  bindButton(saveCompanyButton_, &PolicyDef::SaveCompanyButton_MouseDown);
  bindButton(savePolicyButton_, &PolicyDef::SavePolicyButton_MouseDown);
  bindButton(addNewPolicyButton_, &PolicyDef::AddNewPolicyButton_MouseDown);
  bindButton(deletePolicyButton_, &PolicyDef::DeletePolicyButton_MouseDown);
  bindButton(doneButton_, &PolicyDef::doneButton_MouseDown);
  bindButton(doneButton1_, &PolicyDef::doneButton1_MouseDown);
  companyPopup_->keyDownHook = [this](QKeyEvent* e) {
    return platform::guardedValue(true, [&] { return companyPopup_KeyDown(companyPopup_, e->text()); });
  };
}

// ---- Window ---------------------------------------------------------------------------

void PolicyDef::Event_Open() {
  policiesList_->setColumnWidths(QStringLiteral("330,0"));
  fillPoliciesList();
  disablePolicyFields();
  disableCompanyFields();
}

// Takes the data folder afresh at each call. Since mDB can be replaced, keep no reference to *mDB
// across a call that opens again, such as fillInsCompaniesList or fillPoliciesList.
bool PolicyDef::OpenDB() { return reflists::openInto(mDB, Module1::gDataFolder); }

// Hides the window and leaves the instance alone; closeOpenEditors is what destroys it.
bool PolicyDef::doneButton_MouseDown(platform::BevelButton*, int, int) {
  Hide();
  return false;
}

bool PolicyDef::doneButton1_MouseDown(platform::BevelButton*, int, int) {
  Hide();
  return false;
}

// ---- Companies ----------------------------------------------------------------------------

void PolicyDef::fillCompanyPopup(const std::vector<std::pair<QString, QString>>& rows, const QString& wantedTag) {
  companyPopup_->deleteAllRows();
  int wanted = -1;
  for (const auto& [text, id] : rows) {
    companyPopup_->addRow(text, id);
    if (wanted < 0 && id == wantedTag) wanted = companyPopup_->rowCount() - 1;
  }
  companyPopup_->setListIndex(wanted);
}

// Fills the company list and the policy form's popup from one query, so both show the same
// companies in the same order. Both are emptied even if the read fails, so no rows of an earlier
// read stay behind.
void PolicyDef::fillInsCompaniesList() {
  const bool connected = OpenDB();
  companiesList_->deleteAllRows();
  companyPopup_->deleteAllRows();
  std::optional<std::vector<reflists::NamedRow>> rows;
  if (connected) rows = reflists::queryCompanyRows(*mDB);
  // True after a failed open as well as a failed query, but not for an empty table, which gives an
  // engaged optional with no rows. SavePolicyButton_MouseDown needs the difference to decide
  // whether an empty popup means "no company".
  companiesUnread_ = !rows;
  companyPopup_->setPlaceholderText(rows ? QString() : QStringLiteral("(could not be read)"));
  if (!rows) return;
  std::vector<std::pair<QString, QString>> popupRows;
  for (const reflists::NamedRow& r : *rows) {
    companiesList_->addRow({r.text}, r.id);
    popupRows.emplace_back(r.text, r.id);
  }
  // Selects by policyCompanyID_, so a caller that changes that id has to do it before the refill.
  fillCompanyPopup(popupRows, policyCompanyID_->text());
}

// The id field is set before GetInsCompanyInfo, which reads the record's id from there. Adding is
// offered only while no row is selected.
void PolicyDef::InsCompaniesList_Change(platform::ListBox* list) {
  ClearCompanyFlds();
  addNewCompanyButton_->setVisible(false);
  const int row = list->listIndex();
  if (row >= 0) {
    companyID_->setText(list->rowTag(row));
    GetInsCompanyInfo();
  } else {
    deleteCompanyButton_->setVisible(false);
    companyID_->setText(kNone);
    disableCompanyFields();
    addNewCompanyButton_->setVisible(true);
  }
}

bool PolicyDef::InsCompaniesList_SortColumn(platform::ListBox*, int) { return false; }

// Loads the record named by companyID_. The form is enabled only once the values are in it; if the
// database or the record cannot be read, this method changes nothing.
void PolicyDef::GetInsCompanyInfo() {
  if (!OpenDB()) return;
  const std::optional<QStringList> values = reflists::loadRecord(*mDB, reflists::companyTable(), companyID_->text());
  if (!values) return;
  reflists::setFieldTexts(companyFields_, *values);
  enableCompanyFields();
}

// Stores a company at once with a placeholder name and then shows it for editing, so Save Changes
// always works on an existing row. If the insert fails, the form is untouched.
bool PolicyDef::AddNewCompanyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  QStringList values;
  for (size_t i = 0; i < companyFields_.size(); ++i) values << QString();
  // Index 1 is cOrg, the name column and the one the list shows; the other eight values stay
  // empty.
  values[1] = QStringLiteral("NEW COMPANY");
  const std::optional<qint64> id = reflists::addRecord(*mDB, reflists::companyTable(), values);
  if (!id) return false;  // nothing was stored: no row is added and both pages stay as they were
  const QString idText = QString::number(*id);
  reflists::setFieldTexts(companyFields_, values);
  // The row goes to the end of the list whatever its name; the next fillInsCompaniesList puts it
  // in sorted place.
  companiesList_->addRow({values[1]}, idText);
  companiesList_->setListIndex(companiesList_->lastIndex());
  // Written after the selection, because InsCompaniesList_Change also writes this field; the
  // buttons shown below act on the id it holds.
  companyID_->setText(idText);
  // A policy added next belongs to the new company, but a loaded policy keeps its own.
  const bool policyLoaded = reflists::parseId(policyID_->text()).has_value();
  if (!policyLoaded) policyCompanyID_->setText(idText);
  // The new company can be chosen for a policy at once.
  if (const auto rows = reflists::queryCompanyRows(*mDB)) {
    std::vector<std::pair<QString, QString>> popupRows;
    for (const reflists::NamedRow& r : *rows) popupRows.emplace_back(r.text, r.id);
    // With a policy loaded, the tag now chosen in the popup is kept, even if not yet saved; it is
    // read before fillCompanyPopup removes the rows. Without one, a company stored as 12 has just
    // been written to policyCompanyID_, so the popup selects the row tagged 12.
    fillCompanyPopup(popupRows, policyLoaded ? companyPopup_->selectedTag() : policyCompanyID_->text());
  }
  enableCompanyFields();
  return false;
}

bool PolicyDef::SaveCompanyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const QStringList values = reflists::fieldTexts(companyFields_);
  if (!reflists::saveRecord(*mDB, reflists::companyTable(), companyID_->text(), values, QStringLiteral("company")).saved)
    return false;
  // The name may have changed, and with it the row's text and place in both the list and the
  // popup, so both are read again. A save that failed has returned before this and leaves the list
  // as it was.
  fillInsCompaniesList();
  return false;
}

bool PolicyDef::DeleteCompanyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(QStringLiteral("Are you sure you want to delete this company?"))) return false;
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const std::optional<qint64> id = reflists::deleteRecord(*mDB, reflists::companyTable(), companyID_->text());
  if (!id) return false;
  // Its policies now name no company; so does the policy form if it named this one.
  if (reflists::parseId(policyCompanyID_->text()) == id) policyCompanyID_->setText(kNone);
  fillInsCompaniesList();
  disableCompanyFields();
  return false;
}

void PolicyDef::ClearCompanyFlds() {
  for (platform::TextField* f : companyFields_) f->setText(QString());
}

// Also drops the id, so the form no longer points at a record. The texts stay; ClearCompanyFlds
// removes those.
void PolicyDef::disableCompanyFields() {
  for (platform::TextField* f : companyFields_) f->setEnabled(false);
  companyID_->setText(kNone);
  deleteCompanyButton_->setVisible(false);
  saveCompanyButton_->setVisible(false);
}

// Does not set the id: companyID_ has to hold the record's id already, since the two buttons shown
// here act on it.
void PolicyDef::enableCompanyFields() {
  for (platform::TextField* f : companyFields_) f->setEnabled(true);
  deleteCompanyButton_->setVisible(true);
  saveCompanyButton_->setVisible(true);
}

// ---- Policies -----------------------------------------------------------------------------

void PolicyDef::fillPoliciesList() {
  const bool connected = OpenDB();
  policiesList_->deleteAllRows();
  std::optional<std::vector<reflists::NamedRow>> rows;
  if (connected) rows = reflists::queryPolicyRows(*mDB);
  if (!rows) return;
  for (const reflists::NamedRow& r : *rows) policiesList_->addRow({r.text}, r.id);
}

// disablePolicyFields writes -1 into both id fields, so the row's tag can be set only after it,
// and GetPolicyInfo, which reads policyID_, only after that. If the record cannot be read, the
// fields stay disabled and Save Changes stays hidden.
void PolicyDef::PoliciesList_Change(platform::ListBox* list) {
  ClearPolicyFlds();
  disablePolicyFields();
  const int row = list->listIndex();
  if (row >= 0) {
    policyID_->setText(list->rowTag(row));
    GetPolicyInfo();
    deletePolicyButton_->setVisible(true);
    addNewPolicyButton_->setVisible(false);
  } else {
    deletePolicyButton_->setVisible(false);
    policyID_->setText(kNone);
    addNewPolicyButton_->setVisible(true);
  }
}

bool PolicyDef::PoliciesList_SortColumn(platform::ListBox*, int) { return false; }

// Loads the record named by policyID_ into the form and enables it last, when fields, company id
// and popup have been set.
void PolicyDef::GetPolicyInfo() {
  if (!OpenDB()) return;
  const std::optional<QStringList> values = reflists::loadRecord(*mDB, reflists::policyTable(), policyID_->text());
  if (!values) return;
  reflists::setFieldTexts(policyFields_, *values);
  // The record has six values for five text fields: indexes 0 to 4 fill the fields, and index 5 is
  // iInsCompID, the last column of policyTable.
  const QString company = values->value(5);
  policyCompanyID_->setText(company);
  // Looks for the company's row by tag. If there is none, the popup keeps its state, which on the
  // way from PoliciesList_Change is the empty selection set by ClearPolicyFlds.
  for (int i = 0; i < companyPopup_->rowCount(); ++i) {
    if (companyPopup_->rowTag(i) == company) {
      companyPopup_->setListIndex(i);
      break;
    }
  }
  enablePolicyFields();
}

bool PolicyDef::AddNewPolicyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const QString placeholder = QStringLiteral("NEW POLICY");
  // The sixth value is the company id, taken before the new row is selected, because
  // PoliciesList_Change resets policyCompanyID_. After a company was added as 12 with no policy
  // loaded, the policy is stored with company 12; if the field holds -1, it names none.
  const QStringList values{QString(), placeholder, QString(), QString(), QString(), policyCompanyID_->text()};
  const std::optional<qint64> id = reflists::addRecord(*mDB, reflists::policyTable(), values);
  if (!id) return false;  // nothing was stored: no row is added and the form stays as it was
  reflists::setFieldTexts(policyFields_, values);
  policiesList_->addRow({placeholder}, QString::number(*id));
  // This handler does not write policyID_ itself; PoliciesList_Change takes it from the tag of the
  // selected row.
  policiesList_->setListIndex(policiesList_->lastIndex());
  enablePolicyFields();
  return false;
}

bool PolicyDef::SavePolicyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  // Five texts, to which the company is appended as the sixth value for iInsCompID. A row chosen
  // in the popup wins, say tag 7. With none chosen, a loaded company 4 is kept if the companies
  // could not be read, as the popup then had nothing to offer; if they were read, -1 is stored.
  QStringList values = reflists::fieldTexts(policyFields_);
  // A stored policy takes the company chosen in the popup; a new one the company it was added for.
  if (reflists::parseId(policyID_->text()))
    values << (companyPopup_->listIndex() >= 0 ? companyPopup_->selectedTag()
               : companiesUnread_ && !policyCompanyID_->text().isEmpty() ? policyCompanyID_->text()
                                                 : kNone);
  else
    values << policyCompanyID_->text();
  if (!reflists::saveRecord(*mDB, reflists::policyTable(), policyID_->text(), values, QStringLiteral("policy")).saved)
    return false;
  // Number and name make up the row's text and its sorting, so the list is read again before the
  // main window rebuilds what depends on policies.
  fillPoliciesList();
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::PolicyPopups});
  return false;
}

bool PolicyDef::DeletePolicyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(QStringLiteral("Are you sure you want to delete this policy?"))) return false;
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const std::optional<qint64> id = reflists::deleteRecord(*mDB, reflists::policyTable(), policyID_->text());
  if (!id) return false;
  fillPoliciesList();
  // Puts -1 back into both id fields, so the form does not keep the id of the deleted row.
  disablePolicyFields();
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::PolicyPopups}, *id);
  return false;
}

bool PolicyDef::companyPopup_KeyDown(platform::PopupMenu*, const QString&) { return true; }

// Empties what the user sees but not the two id fields; disablePolicyFields resets those.
void PolicyDef::ClearPolicyFlds() {
  for (platform::TextField* f : policyFields_) f->setText(QString());
  companyPopup_->setListIndex(-1);
}

// The -1 in policyID_ is also how AddNewCompanyButton_MouseDown knows that no policy is loaded and
// that it may preset policyCompanyID_.
void PolicyDef::disablePolicyFields() {
  for (platform::TextField* f : policyFields_) f->setEnabled(false);
  companyPopup_->setEnabled(false);
  policyID_->setText(kNone);
  policyCompanyID_->setText(kNone);
  deletePolicyButton_->setVisible(false);
  savePolicyButton_->setVisible(false);
}

// policyID_ has to name the stored policy by the time the user presses one of the buttons shown
// here, as both act on that field.
void PolicyDef::enablePolicyFields() {
  for (platform::TextField* f : policyFields_) f->setEnabled(true);
  companyPopup_->setEnabled(true);
  deletePolicyButton_->setVisible(true);
  savePolicyButton_->setVisible(true);
}

// Ask for the editor again instead of keeping the pointer, since closeOpenEditors can destroy the
// instance.
PolicyDef* PolicyDefInstance() { return platform::instance<PolicyDef>(); }
