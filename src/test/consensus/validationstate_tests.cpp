// Tests of the validation state's recording rules.
#include "consensus/validationstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ValidationStateTest, RecordingRules)
{
    CValidationState fresh;
    int nScore = -1;
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(fresh.IsInvalidWithScore(nScore));
    EXPECT_EQ(nScore, -1);
    EXPECT_EQ(fresh.GetRejectCode(), 0);
    EXPECT_EQ(fresh.GetRejectReason(), "");

    // Scores add up; code and reason are those of the last call.
    CValidationState twice;
    EXPECT_FALSE(twice.Punish(10, false, REJECT_INVALID, "first", true));
    EXPECT_TRUE(twice.Punish(100, true, REJECT_DUPLICATE, "second"));
    EXPECT_TRUE(twice.IsInvalidWithScore(nScore));
    EXPECT_EQ(nScore, 110);
    EXPECT_EQ(twice.GetRejectCode(), REJECT_DUPLICATE);
    EXPECT_EQ(twice.GetRejectReason(), "second");
    EXPECT_FALSE(twice.IsCorruptionPossible());

    // Reject adds no score and clears the corruption flag.
    CValidationState rejected;
    rejected.Punish(5, false, REJECT_INVALID, "x", true);
    EXPECT_FALSE(rejected.Reject(false, REJECT_NONSTANDARD, "policy"));
    EXPECT_TRUE(rejected.IsInvalidWithScore(nScore));
    EXPECT_EQ(nScore, 5);
    EXPECT_FALSE(rejected.IsCorruptionPossible());

    // Fail on an invalid state keeps the old reason and switches to error.
    CValidationState invalidThenFailed;
    invalidThenFailed.Punish(7, false, REJECT_INVALID, "bad-thing");
    EXPECT_FALSE(invalidThenFailed.Fail("disk"));
    EXPECT_TRUE(invalidThenFailed.IsFailed());
    EXPECT_FALSE(invalidThenFailed.IsInvalidWithScore(nScore));
    EXPECT_EQ(invalidThenFailed.GetRejectReason(), "bad-thing");

    // After Fail, Punish and Reject overwrite code and reason but neither
    // the mode nor the score.
    CValidationState failed;
    failed.Fail("disk");
    EXPECT_EQ(failed.GetRejectReason(), "disk");
    failed.Punish(100, false, REJECT_INVALID, "later");
    failed.Reject(false, REJECT_OBSOLETE, "latest");
    EXPECT_TRUE(failed.IsFailed());
    EXPECT_EQ(failed.GetRejectCode(), REJECT_OBSOLETE);
    EXPECT_EQ(failed.GetRejectReason(), "latest");
    failed.Fail("again");
    EXPECT_EQ(failed.GetRejectReason(), "latest");
}
