// Failures the node cannot continue after: the message becomes the node's
// warning, is logged and shown (no front end makes the caller wait for the
// box), and a shutdown for an error is requested, so the node exits with a
// failure. A text already shown since that request is not shown again. The
// disk-space test that guards every growth of the block files raises one.
#ifndef KLQ_FATALERROR_H
#define KLQ_FATALERROR_H

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

// Space kept free on the data directory's file system.
static const uint64_t MIN_DISK_SPACE = 52428800;

// Always false. An empty userMessage shows the generic fatal-error text.
bool FatalNodeError(const std::string& strMessage, const std::string& userMessage = "");

// Whether the reserve plus nAdditionalBytes is free for the node's user on
// the network's data directory; raises "Disk space is low!" when not.
bool HasEnoughDiskSpace(uint64_t nAdditionalBytes);

// Bytes available to the node's user on the file system holding path.
// Replaceable so that tests can simulate a full disk.
extern uint64_t (*pfnAvailableDiskSpace)(const boost::filesystem::path& path);
uint64_t AvailableDiskSpace(const boost::filesystem::path& path);

#endif // KLQ_FATALERROR_H
