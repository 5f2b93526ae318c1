#pragma once

#include "ProcessRunning.h"
#include "TestSupport.h"

#include <algorithm>

namespace quorvel::test {

// The live runner, with every time limit raised to the tests' patience. The
// limits the application sets for a tool suit a user's machine; on a machine
// busy with other work the same run may take many times as long, and these
// tests check what the tools deliver, not how fast.
class UnhurriedRunner final : public ProcessRunning {
public:
    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        return ProcessRunner::defaultRunner()->run(executable, arguments,
                                                   std::max(timeoutSeconds, double(toolPatience.count())), limit,
                                                   onLine, std::move(stop));
    }
};

}  // namespace quorvel::test
