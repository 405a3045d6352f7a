// startup_hooks_test.cpp - break checking and the interrupt 7Eh key query.
#include "packer/startup_hooks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/exit_steps.h"
#include "platform/interrupts.h"
#include "tests/support/program_run.h"

namespace {

// Checks what installing the startup hooks changes: break checking goes off in either case, while
// the key-waiting interrupt and the exit step are taken over only when a file named st is there.
// EarlierHandler and EarlierStep are markers, compared by address to tell whether the earlier
// entries were kept or put back. The fixture sets process-wide state before each test and resets
// it afterwards.
std::uint16_t EarlierHandler() { return 0x4242; }
void EarlierStep(void*) {}

class StartupHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    // Names are looked up in the working folder, so each test sees only the files it makes itself.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    platform::SetInterruptVector(packer::kKeyWaitingInterrupt, EarlierHandler);
    platform::SetExitStep({EarlierStep, nullptr});
    // Switched on first, so that finding it off later proves the install did it.
    platform::SetBreakChecking(true);
  }
  void TearDown() override {
    platform::SetExitStep({});
    platform::SetInterruptVector(packer::kKeyWaitingInterrupt, nullptr);
    // Console input may still be set to a pipe the test has closed.
    platform::SetConsoleDescriptors(0, 1);
    ASSERT_EQ(chdir(home_.c_str()), 0);
  }
  testing_support::ScratchDir dir_;
  std::string home_;
  packer::StartupHooks hooks_;
};

TEST_F(StartupHooksTest, WithoutTheDeviceOnlyBreakCheckingChanges) {
  packer::InstallStartupHooks(hooks_);
  EXPECT_FALSE(platform::BreakChecking());
  EXPECT_EQ(platform::GetInterruptVector(packer::kKeyWaitingInterrupt), EarlierHandler);
  EXPECT_EQ(platform::CurrentExitStep().run, EarlierStep);
}

TEST_F(StartupHooksTest, AFileNamedStInstallsTheQueryUntilTheEnd) {
  dir_.Write("st", "");  // names ignore case
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  platform::SetConsoleDescriptors(pipe_ends[0], 1);

  packer::InstallStartupHooks(hooks_);
  ASSERT_EQ(platform::GetInterruptVector(packer::kKeyWaitingInterrupt),
            packer::KeyWaitingService);
  // The pipe is still empty, so the query answers 0 without waiting; once a line is written it
  // answers 1.
  EXPECT_EQ(platform::IssueInterrupt(packer::kKeyWaitingInterrupt, 7), 0);
  ASSERT_EQ(write(pipe_ends[1], "k\n", 2), 2);
  EXPECT_EQ(platform::IssueInterrupt(packer::kKeyWaitingInterrupt, 7), 1);
  EXPECT_EQ(platform::ReadKey(), 'k');  // still there to be read

  // The exit step puts the earlier entry back and hands on to the earlier step.
  const platform::ExitStep step = platform::CurrentExitStep();
  // Runs the step by hand, as the end of the program would.
  ASSERT_EQ(step.run, packer::RestoreKeyHook);
  step.run(step.context);
  EXPECT_EQ(platform::GetInterruptVector(packer::kKeyWaitingInterrupt), EarlierHandler);
  EXPECT_EQ(platform::CurrentExitStep().run, EarlierStep);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST_F(StartupHooksTest, CanOpenNameLooksAtEightCharacters) {
  dir_.Write("LONGNAME", "");
  EXPECT_TRUE(packer::CanOpenName("LONGNAMEXYZ"));
  // Only the excess over eight characters is ignored: LONGNAMEXYZ finds LONGNAME, but a shorter
  // name does not match as a prefix.
  EXPECT_FALSE(packer::CanOpenName("LONGNAM"));
  EXPECT_FALSE(packer::CanOpenName("ST"));
  ASSERT_EQ(mkdir(dir_.File("ST").c_str(), 0755), 0);
  EXPECT_FALSE(packer::CanOpenName("ST"));  // a folder is neither device nor file
}

}  // namespace
