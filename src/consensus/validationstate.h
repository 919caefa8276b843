// The outcome of a validation step: valid, invalid with a misbehaviour score,
// reject code and reason for the peer, or failed on the node's own side.
#ifndef KLQ_VALIDATIONSTATE_H
#define KLQ_VALIDATIONSTATE_H

#include <string>

// Reject codes of "reject" messages.
static const unsigned char REJECT_INVALID = 0x10;
static const unsigned char REJECT_OBSOLETE = 0x11;
static const unsigned char REJECT_DUPLICATE = 0x12;
static const unsigned char REJECT_NONSTANDARD = 0x40;
static const unsigned char REJECT_INSUFFICIENTFEE = 0x42;
static const unsigned char REJECT_CHECKPOINT = 0x43;

// Created by the caller and passed down by reference. It is never reset: a
// later failure overwrites code, reason and corruption flag and adds to the
// score.
class CValidationState
{
private:
    enum ValidationMode {
        STATE_VALID = 0,
        STATE_INVALID = 1,
        STATE_ERROR = 2,
    } mode;
    int nScore;
    std::string strRejectReason;
    unsigned char nRejectCode;
    bool fCorruptionPossible;

public:
    CValidationState() : mode(STATE_VALID), nScore(0), nRejectCode(0), fCorruptionPossible(false) {}

    // Records a rule failure that costs the sender score (unless the node
    // itself has already failed); returns result, so that a failing step
    // can return state.Punish(100, ReportError(...), ...).
    bool Punish(int score, bool result, unsigned char code = 0, const std::string& reason = "",
                bool corruption = false)
    {
        nRejectCode = code;
        strRejectReason = reason;
        fCorruptionPossible = corruption;
        if (mode == STATE_ERROR) return result;
        nScore += score;
        mode = STATE_INVALID;
        return result;
    }

    // A rule or policy failure without score.
    bool Reject(bool result, unsigned char code = 0, const std::string& reason = "")
    {
        return Punish(0, result, code, reason);
    }

    // The node itself failed (I/O, database); the first reason stays.
    bool Fail(const std::string& reason = "")
    {
        if (mode == STATE_VALID) strRejectReason = reason;
        mode = STATE_ERROR;
        return false;
    }

    bool IsValid() const { return mode == STATE_VALID; }
    bool IsInvalidWithScore(int& nScoreOut) const
    {
        if (mode != STATE_INVALID) return false;
        nScoreOut = nScore;
        return true;
    }
    bool IsFailed() const { return mode == STATE_ERROR; }
    unsigned char GetRejectCode() const { return nRejectCode; }
    const std::string& GetRejectReason() const { return strRejectReason; }
    bool IsCorruptionPossible() const { return fCorruptionPossible; }
};

// Ends the node with a fatal error (log, message box, shutdown request) and
// marks the state failed with the message; returns false. For local I/O and
// database failures while the chain state changes.
bool AbortNodeWithState(CValidationState& state, const std::string& strMessage);

#endif // KLQ_VALIDATIONSTATE_H
