/*
 * Holds a bounded queue of snapshot reports under one lock: add drops the oldest once kKept are
 * held, and take moves every report out.
 */
#include "media/snapshot_reports.h"

#include <iterator>

void SnapshotReports::add(std::u16string path, bool written)
{
    sys::MutexLock guard(lock_);
    if (reports_.size() == kKept) {
        reports_.pop_front();
    }
    reports_.push_back(Report {std::move(path), written});
}

std::vector<SnapshotReports::Report> SnapshotReports::take()
{
    sys::MutexLock guard(lock_);
    std::vector<Report> taken(std::make_move_iterator(reports_.begin()), std::make_move_iterator(reports_.end()));
    reports_.clear();
    return taken;
}
