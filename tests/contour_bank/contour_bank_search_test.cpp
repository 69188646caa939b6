/*
 * Checks which entries and folders of a contour bank are listed, and in what order, for a current
 * folder and a query. The fixture reads one small bank from JSON, and its two helpers turn the
 * results into names and paths that the tests compare in order. Without a query the current folder
 * limits the list; with one, the whole bank is searched.
 */
#include "contour_bank/contour_bank_search.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

namespace quarv {
namespace {

class ContourBankSearchTest : public ::testing::Test {
  protected:
    ContourBankSearchTest() {
        // Entries and folders are deliberately out of alphabetical order, so a list returned as
        // stored would fail.
        const Json root = Json::parse(R"({
            "folders": [{"path": "Moules"}, {"path": "Moules/bas"}, {"path": "gabarits"}],
            "entries": [
              {"name": "zeta", "folderPath": ""},
              {"name": "Alpha", "folderPath": "", "reference": "R-12"},
              {"name": "beta", "folderPath": "Moules/bas", "description": "Pour le bas"},
              {"name": "gamma", "folderPath": "Moules",
               "customFields": [{"name": "Valide", "type": "checkbox", "boolValue": true},
                                {"name": "Epaisseur", "type": "number", "numberValue": 2.5}]}
            ]})");
        bank = ContourBankFile::fromJson(root);
    }

    // The results are pointers, so they are reduced to names while `bank` is alive.
    std::vector<QString> entries(const QString& folder, const QString& query) const {
        std::vector<QString> names;
        for (const ContourBankEntry* entry :
             visibleContourBankEntries(bank.entries, folder, query)) {
            names.push_back(entry->name);
        }
        return names;
    }

    std::vector<QString> folders(const QString& folder, const QString& query) const {
        std::vector<QString> paths;
        for (const ContourBankFolder* f : visibleContourBankFolders(bank.folders, folder, query)) {
            paths.push_back(f->path);
        }
        return paths;
    }

    ContourBankFile bank;
};

TEST_F(ContourBankSearchTest, WithoutQueryListsTheCurrentFolder) {
    EXPECT_EQ(entries("", ""), (std::vector<QString>{"Alpha", "zeta"}));
    // A query of blanks counts as none. "gabarits" comes before "Moules", so the order ignores
    // case: by character code "M" would be first.
    EXPECT_EQ(folders("", "  "), (std::vector<QString>{"gabarits", "Moules"}));
    // Blanks and the final slash are dropped from the folder. "beta" is missing because it lies
    // one level deeper, in "Moules/bas".
    EXPECT_EQ(entries(" Moules/ ", ""), (std::vector<QString>{"gamma"}));
    EXPECT_EQ(folders("Moules", ""), (std::vector<QString>{"Moules/bas"}));
    EXPECT_TRUE(entries("gabarits", "").empty());
}

TEST_F(ContourBankSearchTest, QuerySearchesEveryDepth) {
    struct Case {
        const char* query;
        std::vector<QString> entries;
        std::vector<QString> folders;
    };
    const Case cases[] = {
        {"BAS", {"beta"}, {"Moules/bas"}},  // description and folder path; folder name
        {" r-1 ", {"Alpha"}, {}},           // reference, trimmed and lower-cased
        {"oui", {"gamma"}, {}},             // a checkbox shows "Oui"
        {"2.50", {"gamma"}, {}},            // a number shows two decimals
        {"epaisseur", {"gamma"}, {}},       // field name
        {"moules", {"beta", "gamma"}, {"Moules/bas", "Moules"}},  // by name: "bas" first
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // "gabarits" holds no entry and no subfolder, so each hit proves that the search leaves
        // the current folder.
        EXPECT_EQ(entries("gabarits", c.query), c.entries) << c.query;
        EXPECT_EQ(folders("gabarits", c.query), c.folders) << c.query;
    }
}

}  // namespace
}  // namespace quarv
