# Os dois comandos do README: "make run" (instala o que falta, compila e abre o programa)
# e "make test" (instala o que falta, compila com ASan/UBSan e roda todos os testes).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps build-release build-teste bench fuzz clean

deps:
	@bash scripts/instalar_dependencias.sh

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build-release
	@bash scripts/abrir.sh build/release/src/app/quillora

build-teste: deps
	@cmake --preset teste >/dev/null
	@cmake --build --preset teste -j $(JOBS)

test: build-teste
	@ctest --preset teste -j $(JOBS)

bench:
	@bash scripts/instalar_dependencias.sh --bench
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)

# Alvos de fuzzing (clang + libFuzzer); como rodá-los está em fuzz/README.md.
fuzz:
	@bash scripts/instalar_dependencias.sh --fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

clean:
	@rm -rf build
