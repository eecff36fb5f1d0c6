# Two commands for users: `make run` and `make test`.
.PHONY: all setup build run test bench fuzz clean

BUILD_DIR ?= build
TEST_DIR ?= build-test
JOBS ?= $(shell nproc)

all: build

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAR_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_DIR) --target darozed-arezuza-rera -j $(JOBS)

run: build
	@bash scripts/demo.sh $(BUILD_DIR)/darozed-arezuza-rera

test: setup
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAR_SANITIZE=ON -DDAR_TESTS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAR_TESTS=OFF -DDAR_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b; done

fuzz: setup
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) build-bench build-fuzz
