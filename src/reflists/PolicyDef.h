#pragma once
// The insurance editor: insurance companies on one page of a tab panel and their policies
// on the other, each page with its list and the form of the selected entry. The policy
// form names its company through companyPopup, filled with the company list.
#include <array>
#include <memory>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace platform { class Database; }

class PolicyDef : public platform::Window {
  Q_OBJECT
 public:
  PolicyDef();
  ~PolicyDef() override;

  std::unique_ptr<platform::Database> mDB;  // replaced by OpenDB before each operation

  // ---- Controls --------------------------------------------------------------------
  platform::TabPanel* TabPanel1() const { return tabPanel_; }
  platform::ListBox* InsCompaniesList() const { return companiesList_; }
  platform::TextField* compAgent() const { return companyFields_[0]; }
  platform::TextField* compName() const { return companyFields_[1]; }
  platform::TextField* compAddress1() const { return companyFields_[2]; }
  platform::TextField* compCity() const { return companyFields_[3]; }
  platform::TextField* compState() const { return companyFields_[4]; }
  platform::TextField* compCountry() const { return companyFields_[5]; }
  platform::TextField* compZipcode() const { return companyFields_[6]; }
  platform::TextField* compPhone() const { return companyFields_[7]; }
  platform::TextField* compEmail() const { return companyFields_[8]; }
  platform::BevelButton* DeleteCompanyButton() const { return deleteCompanyButton_; }
  platform::BevelButton* AddNewCompanyButton() const { return addNewCompanyButton_; }
  platform::BevelButton* SaveCompanyButton() const { return saveCompanyButton_; }
  platform::TextField* companyID() const { return companyID_; }
  platform::BevelButton* doneButton() const { return doneButton_; }
  platform::ListBox* PoliciesList() const { return policiesList_; }
  platform::TextField* policyNumber() const { return policyFields_[0]; }
  platform::TextField* policyName() const { return policyFields_[1]; }
  platform::TextField* policyValue() const { return policyFields_[2]; }
  platform::TextField* policyExpDate() const { return policyFields_[3]; }
  platform::TextField* policyDeductible() const { return policyFields_[4]; }
  platform::PopupMenu* companyPopup() const { return companyPopup_; }
  platform::TextField* policyID() const { return policyID_; }
  platform::TextField* policyCompanyID() const { return policyCompanyID_; }
  platform::BevelButton* SavePolicyButton() const { return savePolicyButton_; }
  platform::BevelButton* AddNewPolicyButton() const { return addNewPolicyButton_; }
  platform::BevelButton* DeletePolicyButton() const { return deletePolicyButton_; }
  platform::BevelButton* doneButton1() const { return doneButton1_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  // The company form in the order of its columns (cAgent, cOrg, cAddress1, cCity, cState,
  // cCountry, cZipcode, cPhone, cEmail); the policy form's text fields likewise.
  const std::array<platform::TextField*, 9>& companyFields() const { return companyFields_; }
  const std::array<platform::TextField*, 5>& policyFields() const { return policyFields_; }

  // ---- Handlers ------------------------------------------------------------------------
  void InsCompaniesList_Change(platform::ListBox* list);
  bool InsCompaniesList_SortColumn(platform::ListBox* list, int column);
  bool DeleteCompanyButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool AddNewCompanyButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool SaveCompanyButton_MouseDown(platform::BevelButton* button, int x, int y);
  void PoliciesList_Change(platform::ListBox* list);
  bool PoliciesList_SortColumn(platform::ListBox* list, int column);
  bool SavePolicyButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool AddNewPolicyButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool DeletePolicyButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool doneButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool doneButton1_MouseDown(platform::BevelButton* button, int x, int y);
  bool companyPopup_KeyDown(platform::PopupMenu* popup, const QString& key);

  void Event_Open() override;

  // ---- Operations --------------------------------------------------------------------
  bool OpenDB();
  void GetInsCompanyInfo();
  void fillInsCompaniesList();
  void fillPoliciesList();
  void GetPolicyInfo();
  void enablePolicyFields();
  void disablePolicyFields();
  void disableCompanyFields();
  void enableCompanyFields();
  void ClearPolicyFlds();
  void ClearCompanyFlds();

 private:
  void CreateControls();
  // Refills companyPopup from rows and selects the row tagged wantedTag (none if absent).
  void fillCompanyPopup(const std::vector<std::pair<QString, QString>>& rows, const QString& wantedTag);

  platform::TabPanel* tabPanel_ = nullptr;
  platform::ListBox* companiesList_ = nullptr;
  std::array<platform::TextField*, 9> companyFields_{};
  platform::BevelButton* deleteCompanyButton_ = nullptr;
  platform::BevelButton* addNewCompanyButton_ = nullptr;
  platform::BevelButton* saveCompanyButton_ = nullptr;
  platform::TextField* companyID_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::ListBox* policiesList_ = nullptr;
  std::array<platform::TextField*, 5> policyFields_{};
  platform::PopupMenu* companyPopup_ = nullptr;
  // The companies could not be read: a stored policy with no company shown keeps its own.
  bool companiesUnread_ = false;
  platform::TextField* policyID_ = nullptr;
  platform::TextField* policyCompanyID_ = nullptr;
  platform::BevelButton* savePolicyButton_ = nullptr;
  platform::BevelButton* addNewPolicyButton_ = nullptr;
  platform::BevelButton* deletePolicyButton_ = nullptr;
  platform::BevelButton* doneButton1_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;
};

// The one insurance editor, created (and shown) at the first call.
PolicyDef* PolicyDefInstance();
