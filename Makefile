# The two entry points: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# seconds of fuzzing per target for `make fuzz`
FUZZ_SECONDS ?= 180
FUZZERS = gpx shapefile query ini
# the tests whose code runs on worker threads (ctest label "threads")
THREAD_TESTS = test_merge_logic test_merge_cli test_analysis_run test_analysis_cli test_analysis_e2e test_gisui
SAN_ENV = QT_QPA_PLATFORM=offscreen \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp

.PHONY: deps build run test bench package sanitize asan tsan fuzz fuzz-build fuzz-replay clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run-demo $(BUILD)

test: deps
	rm -rf $(BUILD)-test
	cmake -S . -B $(BUILD)-test -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)-test -j $(JOBS)
	cd $(BUILD)-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	./scripts/install-deps --bench
	./bench/run-all $(BUILD)

# The Debian package, checked by unpacking it and running what it installs.
package: build
	./scripts/install-deps --package
	cd $(BUILD) && cpack -G DEB
	./scripts/check-package $(BUILD)/trakvis_$$(sed -n 's/^project(Trakvis VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_amd64.deb

# Every test built with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded ones with ThreadSanitizer; any report fails its test.
sanitize: asan tsan

asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAKVIS_SANITIZE=address,undefined
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) -E '^clang_format$$'

tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAKVIS_SANITIZE=thread
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(THREAD_TESTS)
	cd $(BUILD)-tsan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) -L threads

# libFuzzer targets (clang): `make fuzz` runs each for FUZZ_SECONDS, keeping
# what it finds under $(BUILD)-fuzz/found; `make fuzz-replay` runs each over
# its corpus in fuzz/corpus once.
fuzz-build:
	./scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAKVIS_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	for f in $(FUZZERS); do \
	  mkdir -p $(BUILD)-fuzz/found/$$f && \
	  $(BUILD)-fuzz/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)-fuzz/found/$$f- $(BUILD)-fuzz/found/$$f fuzz/corpus/$$f || exit 1; \
	done

fuzz-replay: fuzz-build
	@total=0; for f in $(FUZZERS); do \
	  n=$$(ls fuzz/corpus/$$f | wc -l); \
	  echo "fuzz_$$f: $$n inputs"; \
	  $(BUILD)-fuzz/fuzz/fuzz_$$f -runs=0 fuzz/corpus/$$f || exit 1; \
	  total=$$((total + n)); \
	done; echo "fuzz-replay: $$total passed, 0 failed"

clean:
	rm -rf $(BUILD) $(BUILD)-test $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
