// Esperas por condição nos testes de Qt que rodam sob o GoogleTest.
//
// Os QTRY_* do Qt Test comunicam a falha ao registro do próprio Qt Test, que aqui não existe: uma
// condição que nunca se cumpria deixava o teste passar em silêncio. Este cabeçalho troca essas
// macros por versões com o mesmo nome e o mesmo jeito de esperar (processa eventos, inclusive as
// exclusões adiadas, até a condição valer) que reprovam o teste do GoogleTest e encerram a função,
// como o ASSERT_*. Inclua-o no lugar de <QTest>; o teste "esperas_dos_testes" recusa um arquivo de
// teste que use essas macros sem ele.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

namespace quillora::teste {

// Quanto uma condição pode demorar antes de o teste desistir dela. O teto só é alcançado quando
// a condição nunca vem; é largo de propósito, para que uma máquina ocupada (ASan, outros builds,
// poucos núcleos) nunca reprove um teste certo. Não é uma medida de velocidade: isso fica em bench/.
inline constexpr int TETO_ESPERA_MS = 60000;

// Processa eventos até condicao() valer ou o teto passar; devolve o último valor da condição.
template <class Condicao>
bool esperar_ate(Condicao&& condicao) {
    return QTest::qWaitFor(std::forward<Condicao>(condicao), TETO_ESPERA_MS);
}

}  // namespace quillora::teste

#undef QTRY_VERIFY
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_COMPARE_WITH_TIMEOUT

// Espera expr valer; reprova o teste e sai da função quando ela não vem.
#define QTRY_VERIFY(expr) \
    ASSERT_TRUE(::quillora::teste::esperar_ate([&] { return static_cast<bool>(expr); })) << "nunca valeu: " #expr

#define QTRY_VERIFY2(expr, mensagem) \
    ASSERT_TRUE(::quillora::teste::esperar_ate([&] { return static_cast<bool>(expr); })) << (mensagem) << " (" #expr ")"

// Espera (real) == (esperado) e compara de novo para que a falha mostre os dois valores.
#define QTRY_COMPARE(real, esperado)                                          \
    do {                                                                      \
        ::quillora::teste::esperar_ate([&] { return (real) == (esperado); }); \
        ASSERT_EQ(real, esperado) << "nunca valeu: " #real " == " #esperado;  \
    } while (false)

// As verificações imediatas do Qt Test têm o mesmo problema; aqui viram as do GoogleTest.
#undef QVERIFY
#undef QVERIFY2
#undef QCOMPARE
#undef QFAIL
#define QVERIFY(expr) ASSERT_TRUE(expr) << #expr
#define QVERIFY2(expr, mensagem) ASSERT_TRUE(expr) << (mensagem) << " (" #expr ")"
#define QCOMPARE(real, esperado) ASSERT_EQ(real, esperado)
#define QFAIL(mensagem) FAIL() << (mensagem)

// Sem variantes com prazo: um teste espera a condição, não mede quanto ela demora.
#define QTRY_VERIFY_WITH_TIMEOUT(expr, prazo) \
    static_assert(false, "use QTRY_VERIFY: o teste espera a condição, sem prazo próprio")
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, mensagem, prazo) \
    static_assert(false, "use QTRY_VERIFY2: o teste espera a condição, sem prazo próprio")
#define QTRY_COMPARE_WITH_TIMEOUT(real, esperado, prazo) \
    static_assert(false, "use QTRY_COMPARE: o teste espera a condição, sem prazo próprio")
