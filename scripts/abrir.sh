#!/usr/bin/env bash
# Abre o Quillora; sem tela gráfica, explica como abrir em vez de falhar de modo obscuro.
set -euo pipefail
exe="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat <<MSG
O Quillora é um programa de janela e não há tela gráfica nesta sessão (DISPLAY vazio).
O programa já está compilado em: $exe
Para abri-lo mesmo assim:
  xvfb-run -a $exe                      # tela virtual (nada aparece, útil para conferir a partida)
  QT_QPA_PLATFORM=vnc $exe              # e conecte um cliente VNC em localhost:5900
Numa sessão com área de trabalho, basta rodar "make run" de novo.
MSG
  exit 0
fi
exec "$exe"
