# The two entry points: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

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

clean:
	rm -rf $(BUILD) $(BUILD)-test
