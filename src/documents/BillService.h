#pragma once
// What the bill editor asks of the data service for one kind of bill. The controller only talks to this, so
// its rules are tested with an in-memory service; the web service is the one the windows use.
#include <map>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "documents/DocKind.h"

struct TBillPackets {
    TDataPacket Header, Lines, Sizes;
};

class IBillService {
public:
    virtual ~IBillService() = default;
    virtual TBillPackets Load(int id) = 0;                      // -1: the empty structures of a new bill
    virtual void OpenLineTables(TDataSet& lines, TDataSet& sizes) = 0;   // open and empty, the stored form
    virtual int Save(const TBillPackets& bill) = 0;             // the bill's id
    virtual void Audit(TDataSet& header) = 0;                   // header's iAuditing follows
    virtual void Unaudit(TDataSet& header) = 0;
    virtual void Delete(TDataSet& header, int id) = 0;
    virtual TDataPacket RecentIds() = 0;                        // one column "id", newest first
    virtual int StoredId(const std::string& number) = 0;        // the stored bill of the number; 0: none
};

// The data web service's routes of the kind: "DALURL_" + BillName + "_GetById" and the rest.
class TWebBillService : public IBillService {
public:
    explicit TWebBillService(const TDocKind& kind) : kind_(kind) {}
    TBillPackets Load(int id) override;
    void OpenLineTables(TDataSet& lines, TDataSet& sizes) override;
    int Save(const TBillPackets& bill) override;
    void Audit(TDataSet& header) override;
    void Unaudit(TDataSet& header) override;
    void Delete(TDataSet& header, int id) override;
    TDataPacket RecentIds() override;
    int StoredId(const std::string& number) override;

protected:
    const TDocKind& kind_;

private:
    TDataPacket lineStruct_, sizeStruct_;   // asked for once
};
