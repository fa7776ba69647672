// How much memory the pairs of a batch may hold at once: each pair's need estimated from its
// files' headers before it is loaded, and one budget that the workers take it from.
#pragma once

#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace BatchMemory {

// The bytes aligning a pair of these sizes holds at its peak: both pictures decoded, the
// search's grey copies and levels, and picture 2 drawn at picture 1's size. An invalid size
// (a file without a readable header) counts as nothing: its load fails early.
std::int64_t pairBytes(QSize size1, QSize size2);

// The same from the files' headers.
std::int64_t pairBytes(const QString &file1, const QString &file2);

// Half of the memory the system has available now (MemAvailable), or 2 GiB when it cannot
// tell.
std::int64_t defaultBudget();

// A budget of bytes shared by threads. A claim waits until it fits beside the others; one
// larger than the whole budget waits until it is alone.
class Budget {
public:
    explicit Budget(std::int64_t total) : m_total(total) {}
    void take(std::int64_t bytes);
    void give(std::int64_t bytes);
    std::int64_t inUse() const;

private:
    const std::int64_t m_total;
    std::int64_t m_used = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
};

// Holds a claim for its lifetime.
class Claim {
public:
    Claim(Budget &budget, std::int64_t bytes) : m_budget(budget), m_bytes(bytes)
    {
        m_budget.take(m_bytes);
    }
    ~Claim() { m_budget.give(m_bytes); }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

private:
    Budget &m_budget;
    const std::int64_t m_bytes;
};

} // namespace BatchMemory
