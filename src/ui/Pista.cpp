#include "Pista.h"

#include "HelpWindow.h"

TForm3* Form3 = nullptr;

TForm3::TForm3() {
    HintBox1 = LoadHelpWindow(*this, {QStringLiteral("Form3"), QStringLiteral("Pista"), 469, 189, 296, 389, 345, {
        QStringLiteral("¡Bienvenidos a Velmoran 1.3! "),
        QStringLiteral(""),
        QStringLiteral("Favor de leer 'Pistas' y 'Leerme' "),
        QStringLiteral("antes de pedirle información a Tolvane."),
        QStringLiteral(" "),
        QStringLiteral("Beneficios: "),
        QStringLiteral("**Almanezca hasta 999,999 registros de contraseña "),
        QStringLiteral("  Sencillamente entre datos para actualizar, editar, fijar, "),
        QStringLiteral("  agregar comentarios "),
        QStringLiteral("**Puede usar la 'NavBar' para navegar o actualizar "),
        QStringLiteral("  registros "),
        QStringLiteral("**Registros nuevos se fijan automaticamente "),
        QStringLiteral("  al navegar"),
        QStringLiteral("Advertencias: "),
        QStringLiteral("**No trate de reestructurar los campos de datos "),
        QStringLiteral("**Velmoran es 'shareware'"),
        QStringLiteral("**Use un programa robusto de revisar los campos de "),
        QStringLiteral("  la base de datos, uno que pueda revisar los campos "),
        QStringLiteral("  de datos BLOB (tipo del bloc) "),
        QStringLiteral("**El campo 'Cifra' señala todos los registros y "),
        QStringLiteral("  si escribe en ello, se produce un registro nuevo "),
        QStringLiteral("  (los números de registos de 1 a 999,999 son únicos) "),
        QStringLiteral("**En contorno de red, ponga los ficheros del programa "),
        QStringLiteral("  Velmoran en los sitios (estaciones) "),
        QStringLiteral("  individuales"),
    }});
}
