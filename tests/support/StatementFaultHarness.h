#pragma once
// The fault harness: proves a request's error paths by failing each of its statements in turn, as a lost database
// server fails them (StatementFaults, built into DB only with WQ_FAULT_INJECTION: the sanitizer build build-asan/,
// whose fault tests ./wq test runs under AddressSanitizer and UBSan).
//
// For a request it runs it twice without a fault (the first run may make what later ones find made) and counts the
// statements of the second (S), then runs it S times, failing statement 1, 2, ..., S in turn, and S times more with
// every statement from that one on failing, as a server that stays away does (unless `fromThenOn` is false). After
// each faulted run it checks the answer (`failure`, by default an error answer, 500 or 503 in plain text, or the
// request's success for a statement whose failure it reports and goes on without; when the run sent fewer
// statements than the fault's number, so that nothing failed, `success`), checks that nothing is left half-written
// (`whole`), and sends the same request again without a fault, which must succeed. Each failure names the request,
// the statement's number and text and the mode. The process living through it all, and the sanitizers finding
// nothing, are the rest of the proof (a sanitizer report ends the test binary with a failure; LeakSanitizer looks
// at its end).
//
// Every issue that adds a page or a request adds its case, for example in tests/page/faults:
//
//   TEST_F(PageFaultsTest, TheLogOnPage) {
//       test::FaultCase request;
//       request.name = "the log-on page";
//       request.send = [&] { return AnswerOf(Fetch("/" + logon + "/logon.wq")); };
//       request.success = [](const test::FaultAnswer& a) {
//           return a.status == 200 ? std::string() : "status " + std::to_string(a.status);
//       };
//       EXPECT_GT(test::FailEveryStatement(request), 0);
//   }

#include <functional>
#include <string>
#include <vector>

namespace wq::test {

// What a request answered: an HTTP status and body, or a program's exit status and output.
struct FaultAnswer {
    int status = 0;
    std::string body;
    std::string contentType;
};

struct FaultCase {
    std::string name;
    // Sends the request once.
    std::function<FaultAnswer()> send;
    // "" when the answer is the request's success, else what is wrong with it.
    std::function<std::string(const FaultAnswer&)> success;
    // "" when the answer is right for a run in which statement `statement` (and, with `fromThenOn`, every later one)
    // failed, else what is wrong with it. None: ErrorOrSuccess (an error answer, or the success for a statement
    // whose failure the request reports and goes on without, such as its page hit).
    std::function<std::string(const FaultAnswer&, long statement, bool fromThenOn)> failure;
    // Checks that what the request writes whole is whole (or not there at all) after a faulted run; none: nothing.
    std::function<void()> whole;
    // Runs before every run (faulted or not), to put back what the request consumes (a queued job, a due task).
    std::function<void()> prepare;
    // Which statements fail: every one (1) or every k-th (for requests of thousands of statements), with the first
    // and last ten always among them.
    long stride = 1;
    // Also runs each fault with every statement from it on failing.
    bool fromThenOn = true;
};

// "" for an error answer of a web page: 500 or 503 in plain text (the host's error answer or the page runner's
// "cannot be served just now"), never a page.
std::string ErrorAnswer(const FaultAnswer& answer);

// Runs the case as described above; gives S, the statements of the run without a fault. Every failure names the
// case, the statement and the mode.
long FailEveryStatement(const FaultCase& request);

// The numbers of the statements a case with S statements fails: every `stride`-th, and the first and last `edge`.
std::vector<long> FaultedStatements(long statements, long stride, long edge = 10);

} // namespace wq::test
