#!/usr/bin/env bash
# Instala os pacotes Debian 12 que faltam para compilar, rodar e testar o Quillora.
# Idempotente: só chama o apt quando algum pacote está ausente. Funciona como root ou via sudo.
# Com --fuzz, inclui o clang e os runtimes do libFuzzer e dos sanitizadores (só o preset "fuzz"
# precisa deles; "make run" e "make test" compilam com o g++). O openpyxl entra sempre: os testes das
# planilhas de relatório abrem com ele o que o programa escreveu (e o benchmark do leitor de xlsx o
# mede ao lado do nosso; --bench continua aceito). Com --fixtures, também o LibreOffice Calc, que só
# os scripts de tests/dados usam para refazer as planilhas de teste escritas por outros programas
# (as planilhas ficam no repositório; os testes não precisam dele).
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6
  libsqlite3-dev libsqlitecpp-dev
  libssl-dev openssl libcurl4-openssl-dev
  nlohmann-json3-dev libzip-dev libpugixml-dev libutf8proc-dev libre2-dev libfmt-dev
  libxlsxwriter-dev libhpdf-dev
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3
  xvfb xauth x11-utils fonts-dejavu-core fonts-noto-color-emoji python3 python3-openpyxl ccache poppler-utils
  locales clang-format
)
for opcao in "$@"; do
  case "$opcao" in
    --fuzz) PACOTES+=(clang libclang-rt-14-dev) ;;
    --bench) PACOTES+=(python3-openpyxl) ;;
    --fixtures) PACOTES+=(python3-openpyxl libreoffice-calc-nogui) ;;
    *) echo "[dependências] opção desconhecida: $opcao (use --fuzz, --bench ou --fixtures)" >&2; exit 2 ;;
  esac
done

faltando=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -eq 0 ]; then
  echo "[dependências] todos os pacotes já estão instalados."
  exit 0
fi

echo "[dependências] instalando: ${faltando[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "[dependências] é preciso ser root ou ter sudo para instalar: ${faltando[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${faltando[@]}"
echo "[dependências] pronto."
