# The two commands of the README:
#   make run    installs what is missing, builds the release shell and starts
#               it on the production target (ARGS="--staging" for staging).
#   make demo   installs what is missing, builds the shell for the demo web
#               app on loopback, serves demo/ and starts the shell on it.
#   make test   installs what is missing, builds, and runs every test: plain,
#               AddressSanitizer, ThreadSanitizer, the real-window tests under
#               Xvfb with GNOME's window manager and those that meet the
#               display server on GNOME's headless Wayland compositor, the
#               fuzzers briefly, and the lint.
#   make check  the quick loop: the plain debug build and its tests.
#   make check-clone  a clone of the last commit in an empty folder passes
#               the URL conformance tests.
#   make deb    the Debian package of the release build, in build/release/package.
#   make install  the release build under PREFIX (default /usr/local).
#   make fuzz-long  every fuzz target to 10^7 runs or FUZZ_MINUTES (20) each.
#   make soak   the soak runs: crashed backup writers, bridge load, windows,
#               and every real-window test on Wayland.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
FUZZ_MINUTES ?= 20

PREFIX ?= /usr/local

.PHONY: deps run demo test check dev release e2e e2e-asan asan tsan check-asan check-tsan check-e2e check-clone fuzz-smoke fuzz-long soak lint bench clean deb install

deps:
	@scripts/install-deps.sh

dev: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)

run: release
	build/release/desktop/orvix $(ARGS)

demo: deps
	cmake --preset demo
	cmake --build --preset demo -j $(JOBS)
	scripts/run-demo.sh build/demo $(ARGS)

e2e: deps
	cmake --preset e2e
	cmake --build --preset e2e -j $(JOBS)
	scripts/install-node-packages.sh build/e2e

# The real-window tests with the shell under AddressSanitizer (for make soak).
e2e-asan: deps
	cmake --preset e2e-asan
	cmake --build --preset e2e-asan -j $(JOBS)
	scripts/install-node-packages.sh build/e2e-asan

check-e2e: e2e
	ctest --preset e2e

check: dev
	ctest --preset dev -j $(JOBS)

# After the dev build, whose objects the clone's build takes from the cache.
check-clone: dev
	scripts/check-clone.sh

check-asan: asan
	ctest --preset asan -j $(JOBS)

check-tsan: tsan
	ctest --preset tsan -j $(JOBS)

fuzz-smoke: asan
	scripts/fuzz-smoke.sh build/asan $(FUZZ_SECONDS)

# Every fuzz target to 10^7 executions or FUZZ_MINUTES each, two at a time.
fuzz-long: asan
	scripts/fuzz-long.sh build/asan $(FUZZ_MINUTES)

# Long runs that show nothing leaks or tears; figures printed, not timed.
soak: dev e2e e2e-asan
	scripts/soak.sh build/dev build/e2e build/e2e-asan

lint: asan e2e
	scripts/lint.sh build/asan build/e2e

test: check check-clone check-asan check-tsan check-e2e fuzz-smoke lint

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

deb: release
	cpack --config build/release/CPackConfig.cmake -B build/release/package

install: release
	cmake --install build/release --prefix $(PREFIX)

# Benchmarks print their figures beside a baseline measured in the same run.
bench: release e2e
	scripts/install-deps.sh bench
	build/release/bench/backup_bench
	build/release/bench/bridge_bench
	xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- build/e2e/bench/startup_bench --breakdown
	xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- build/e2e/desktop/ipc_bench
	xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- build/e2e/desktop/backup_page_bench
	xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- build/e2e/desktop/mcp_page_bench

clean:
	rm -rf build
