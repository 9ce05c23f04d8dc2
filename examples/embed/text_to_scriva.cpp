// text-to-scriva: converts a plain-text file (code page 1252) into a Scriva text-only file with
// the installed host library, as cvthost convert IN -f text -t scriva-text -o OUT does.
//   text-to-scriva IN OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/format_ids.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/module.h"
#include "host/streams.h"

#ifndef CVTHOST_MODULE_DIR
#error "build with -DCVTHOST_MODULE_DIR=\"...\" (find_package(cvthost) or pkg-config gives the folder)"
#endif

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: text-to-scriva IN OUT\n");
        return 2;
    }
    std::string error;
    const std::string folder = CVTHOST_MODULE_DIR;
    const std::unique_ptr<cvt::DriverModule> plaincnv = cvt::DriverModule::Load(folder + "/plaincnv.so", &error);
    const std::unique_ptr<cvt::DriverModule> scrivatext =
        plaincnv ? cvt::DriverModule::Load(folder + "/scrivatext.so", &error) : nullptr;
    if (!scrivatext) {
        std::fprintf(stderr, "text-to-scriva: %s\n", error.c_str());
        return 1;
    }

    // The plan: every choice of the conversion, made before anything runs.
    cvt::ConversionPlan plan;
    plan.from = {false, kTextFormat, plaincnv.get(), "text (160)"};
    plan.to = {false, kScrivaTextFormat, scrivatext.get(), "scriva-text (681)"};
    plan.input = plan.inputName = argv[1];
    plan.output = plan.outputName = argv[2];

    cvt::Host host;
    std::unique_ptr<cvt::InputStream> input = cvt::FileInput(argv[1], &error);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!input || out < 0) {
        std::fprintf(stderr, "text-to-scriva: %s\n", input ? argv[2] : error.c_str());
        return 1;
    }
    host.SetInput(std::move(input));
    host.SetOutput(cvt::FdOutput(out, argv[2]));
    const cvt::ConversionResult result = cvt::RunPlan(plan, host);
    host.SetOutput(nullptr);
    close(out);
    if (!result.ok()) {
        std::fprintf(stderr, "text-to-scriva: %s\n", result.failure.c_str());
        return 1;
    }
    std::printf("%llu bytes in, %llu bytes out\n", static_cast<unsigned long long>(result.bytesIn),
                static_cast<unsigned long long>(result.bytesOut));
    return 0;
}
