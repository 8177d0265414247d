# The two commands of the README:
#   make test   installs what is missing, builds, and runs every test (plain,
#               AddressSanitizer, the fuzzer briefly, and the lint).
#   make check  the quick loop: the plain debug build and its tests.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: deps test check dev release asan tsan check-asan check-tsan fuzz-smoke lint bench clean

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

check: dev
	ctest --preset dev -j $(JOBS)

check-asan: asan
	ctest --preset asan -j $(JOBS)

check-tsan: tsan
	ctest --preset tsan -j $(JOBS)

fuzz-smoke: asan
	scripts/fuzz-smoke.sh build/asan $(FUZZ_SECONDS)

lint: asan
	scripts/lint.sh build/asan

test: check check-asan check-tsan fuzz-smoke lint

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Benchmarks print their figures beside a baseline measured in the same run.
bench: release
	build/release/bench/backup_bench
	build/release/bench/bridge_bench

clean:
	rm -rf build
