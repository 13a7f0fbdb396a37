#include "server/db/RowStream.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "server/db/PostgresConnection.h"
#include "server/db/SqliteConnection.h"

namespace db {

void QueryRows(Connection& c, const std::string& sql, const Params& params, RowStream& rows) {
    if (auto* sqlite = dynamic_cast<SqliteConnection*>(&c)) return sqlite->QueryRows(sql, params, rows);
    if (auto* pg = dynamic_cast<PostgresConnection*>(&c)) return pg->QueryRows(sql, params, rows);
    ResultSet rs = c.Query(sql, params);
    HandRows(rs, rows);
}

void HandRows(ResultSet& rs, RowStream& rows) {
    rows.Begin(rs.columns);
    for (auto& row : rs.rows) rows.Row(row);
    rows.End(rs.columns);
}

void ResultRows::End(const std::vector<Column>& columns) {
    for (size_t i = 0; i < columns.size() && i < rs.columns.size(); ++i) {
        // Numbers mixed into an expression column that also holds text travel as text.
        if (rs.columns[i].type != FieldType::Unknown || columns[i].type != FieldType::String) continue;
        for (auto& r : rs.rows)
            if (!r[i].IsNull() && r[i].kind() != Value::Kind::String) r[i] = Value(r[i].AsString());
    }
    rs.columns = columns;
}

namespace {

// The reader's side of QueryRowsAhead: rows gathered into batches and queued for the caller's thread, at most
// two batches ahead (a receiver slower than the storage holds the reading back instead of the rows piling up).
class RowsAhead : public RowStream {
public:
    struct Batch {
        std::vector<std::vector<Value>> rows;   // kept with their values' room, filled again by swapping
        size_t used = 0;
    };
    // What the caller does next: the columns (with the first rows), rows, the end (with the last rows). A list
    // shorter than a batch is one step: the caller's thread waits for the reader once.
    struct Step {
        std::optional<std::vector<Column>> begin, end;
        Batch batch;
    };
    struct Stopped {};   // the caller gave up: thrown through the statement to end it

    explicit RowsAhead(size_t batchRows) : batchRows_(batchRows) {}

    void Begin(const std::vector<Column>& columns) override { begin_ = columns; }
    void Row(std::vector<Value>& row) override {
        // The row is swapped with a spent one of the same width: its strings are freed where they were made.
        if (filling_.used < filling_.rows.size()) std::swap(filling_.rows[filling_.used], row);
        else filling_.rows.push_back(std::move(row));
        if (++filling_.used == batchRows_) HandBatch({});
    }
    void End(const std::vector<Column>& columns) override { HandBatch(columns); }

    // The reader's end, with its failure if it failed.
    void Finish(std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        failure_ = failure;
        changed_.notify_all();
    }
    // The caller's end: nothing more is taken, the reader stops at its next batch.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // The next step for the caller; false once the reader finished and every step was taken. The reader's
    // failure is raised instead of the steps still queued.
    bool Next(Step& step) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || !steps_.empty(); });
        if (failure_) std::rethrow_exception(failure_);
        if (steps_.empty()) return false;
        step = std::move(steps_.front());
        steps_.pop_front();
        changed_.notify_all();
        return true;
    }
    void GiveBack(Batch batch) {
        batch.used = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(batch));
    }

private:
    void HandBatch(std::optional<std::vector<Column>> end) {
        Batch next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                next = std::move(spare_.front());
                spare_.pop_front();
            }
        }
        Step step{std::move(begin_), std::move(end), std::move(filling_)};
        begin_.reset();
        filling_ = std::move(next);
        Queue(std::move(step));
    }
    void Queue(Step step) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || steps_.size() < 2; });
        if (stopped_) throw Stopped();
        steps_.push_back(std::move(step));
        changed_.notify_all();
    }

    const size_t batchRows_;
    std::optional<std::vector<Column>> begin_;
    Batch filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> steps_;
    std::deque<Batch> spare_;
    bool finished_ = false, stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void QueryRowsAhead(Connection& c, const std::string& sql, const Params& params, RowStream& rows, size_t batchRows) {
    RowsAhead ahead(std::max<size_t>(batchRows, 1));
    std::thread reader([&] {
        try {
            // On PostgreSQL the statement runs whole rather than through a cursor: it may then have parallel
            // workers, and the cost of a result per row falls on this thread, not on the receiver's.
            if (auto* pg = dynamic_cast<PostgresConnection*>(&c)) pg->StreamRows(sql, params, ahead);
            else QueryRows(c, sql, params, ahead);
            ahead.Finish(nullptr);
        } catch (const RowsAhead::Stopped&) {
            ahead.Finish(nullptr);
        } catch (...) {
            ahead.Finish(std::current_exception());
        }
    });
    try {
        RowsAhead::Step step;
        while (ahead.Next(step)) {
            if (step.begin) rows.Begin(*step.begin);
            for (size_t i = 0; i < step.batch.used; ++i) rows.Row(step.batch.rows[i]);
            ahead.GiveBack(std::move(step.batch));
            if (step.end) rows.End(*step.end);
        }
    } catch (...) {
        ahead.Stop();
        reader.join();
        throw;
    }
    reader.join();
}

}  // namespace db
