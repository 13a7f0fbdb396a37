#pragma once
// Workbooks for the import tests, written with the spreadsheet library into a folder removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DataSet.h"

using TTextRows = std::vector<std::vector<std::string>>;

struct TTextSheet {
    std::string Name;
    TTextRows Rows;   // "" leaves the cell empty
};

class TWorkbookFolder {
public:
    TWorkbookFolder()
    {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("dumo-excel-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(dir_);
    }
    ~TWorkbookFolder() { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The sheets as text cells, in order; returns the file's path.
    std::string Write(const std::string& name, const std::vector<TTextSheet>& sheets) const
    {
        const std::string path = Path(name);
        lxw_workbook* wb = workbook_new(path.c_str());
        for (const TTextSheet& s : sheets) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, s.Name.c_str());
            for (size_t r = 0; r < s.Rows.size(); ++r)
                for (size_t c = 0; c < s.Rows[r].size(); ++c)
                    if (!s.Rows[r][c].empty())
                        worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                               s.Rows[r][c].c_str(), nullptr);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

private:
    std::filesystem::path dir_;
};

// A packet's rows as texts, by column position.
inline TTextRows PacketRows(const TDataPacket& packet)
{
    TDataSet ds;
    ds.SetData(packet);
    TTextRows rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        rows.emplace_back();
        for (int i = 0; i < ds.FieldCount(); ++i) rows.back().push_back(ds.Fields(i).AsString());
    }
    return rows;
}
