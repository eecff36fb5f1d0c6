// Notifications reach a real notification socket, as systemd would read them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/NotificaSistema.h"
#include "support/SocketNotificacao.h"

namespace dar {
namespace {

using std::chrono::milliseconds;

class NotificaSistemaTest : public ::testing::Test {
 protected:
  // These variables are process-wide, so clearing them keeps one test's socket or watchdog
  // settings out of the next.
  void TearDown() override {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
  }
  test::SocketNotificacao socket_;
};

TEST_F(NotificaSistemaTest, EachMessageArrivesAsOneDatagram) {
  ::setenv("NOTIFY_SOCKET", socket_.Caminho().c_str(), 1);
  NotificaPronto();
  // The expected status shows CR and LF each becoming a space, so the text stays on one line:
  // "3.\r\nSegunda" arrives as "3.  Segunda".
  NotificaStatus("Pendências: 3.\r\nSegunda linha");
  NotificaAtivo();
  NotificaParando();
  for (const char* esperada :
       {"READY=1", "STATUS=Pendências: 3.  Segunda linha", "WATCHDOG=1", "STOPPING=1"})
    EXPECT_EQ(socket_.EsperaComeco(esperada, milliseconds(2000)), esperada);
}

TEST_F(NotificaSistemaTest, WithoutASocketNothingIsSentAndNothingFails) {
  NotificaPronto();
  NotificaAtivo();
  // NOTIFY_SOCKET is unset here, so the calls above must return quietly and no datagram may reach
  // the socket within 200 ms.
  EXPECT_EQ(socket_.Espera([](const std::string&) { return true; }, milliseconds(200)), "");
}

TEST_F(NotificaSistemaTest, WatchdogIntervalIsTheManagersForThisProcessOnly) {
  // The interval comes from WATCHDOG_USEC, here 2500000 microseconds. It is zero when that
  // variable is unset, when WATCHDOG_PID names another process, or when the value is not a number.
  EXPECT_EQ(IntervaloWatchdog().count(), 0);
  ::setenv("WATCHDOG_USEC", "2500000", 1);
  EXPECT_EQ(IntervaloWatchdog().count(), 2500000);
  ::setenv("WATCHDOG_PID", std::to_string(::getpid()).c_str(), 1);
  EXPECT_EQ(IntervaloWatchdog().count(), 2500000);
  ::setenv("WATCHDOG_PID", std::to_string(::getpid() + 1).c_str(), 1);
  EXPECT_EQ(IntervaloWatchdog().count(), 0);
  ::setenv("WATCHDOG_PID", std::to_string(::getpid()).c_str(), 1);
  ::setenv("WATCHDOG_USEC", "abc", 1);
  EXPECT_EQ(IntervaloWatchdog().count(), 0);
}

}  // namespace
}  // namespace dar
