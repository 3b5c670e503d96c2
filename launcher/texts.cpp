/*
 * Translates the launcher's English lines into the chosen language, with the English text itself
 * as the key. localize asks the game menu's table first, then looks for a row of kWords with
 * exactly that text, then tries the rows with marks, which forms has cut up, parts_of matches
 * against the text and filled puts together again in the translation. Text that none of them knows
 * comes back in English without any error, so a line reworded in the interface needs the same
 * rewording in the first column of its row.
 */
#include "launcher/texts.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui.h"
#include "shared/menu_words.h"

namespace ui {

namespace {

// clang-format off
constexpr std::array<WordRow, kLauncherWordRows> kWords = {{
    {"Features", "Recursos", "Funciones", "機能", "Fonctions"},
    {"Controllers", "Controles", "Controles", "コントローラー", "Commandes"},
    {"Controls", "Controles", "Controles", "操作", "Commandes"},
    {"Game", "Jogo", "Juego", "ゲーム", "Jeu"},
    {"native port", "port nativo", "port nativo", "ネイティブ移植", "portage natif"},
    {"Unofficial local prototype.", "Protótipo local não oficial.", "Prototipo local no oficial.",
     "非公式のローカル試作版です。", "Prototype local non officiel."},
    {"ROM SET", "ROM DO JOGO", "ROM DEL JUEGO", "ゲームROM", "ROM DU JEU"},
    {"DISPLAY", "TELA", "PANTALLA", "画面", "AFFICHAGE"},
    {"SOUND", "SOM", "SONIDO", "音声", "SON"},
    {"LANGUAGE", "IDIOMA", "IDIOMA", "言語", "LANGUE"},
    {"TRAINING MODE", "MODO DE TREINO", "MODO DE ENTRENAMIENTO", "トレーニングモード", "MODE ENTRAÎNEMENT"},
    {"DUMMY", "BONECO", "MANIQUÍ", "ダミー", "MANNEQUIN"},
    {"GAME", "JOGO", "JUEGO", "ゲーム", "JEU"},
    {"Full screen", "Tela cheia", "Pantalla completa", "フルスクリーン", "Plein écran"},
    {"F11 switches while playing.", "F11 alterna durante o jogo.", "F11 la cambia durante la partida.",
     "プレイ中はF11で切り替えます。", "F11 bascule pendant la partie."},
    {"Muted", "Mudo", "Silencio", "ミュート", "Muet"},
    {"Start the game with no sound. The game's menu switches it back on.",
     "Inicia o jogo sem som. O menu do jogo liga o som de novo.",
     "Inicia el juego sin sonido. El menú del juego lo vuelve a activar.",
     "音声なしでゲームを始めます。ゲームのメニューで元に戻せます。",
     "Lance le jeu sans le son. Le menu du jeu le réactive."},
    {"Custom soundtrack", "Trilha sonora personalizada", "Banda sonora personalizada", "カスタムサウンドトラック",
     "Bande-son personnalisée"},
    {"Your own music, played in place of the board's music while the Custom soundtrack feature is on: a folder of "
     "music plays as a playlist, or files named as the songs.txt the game writes there replace those songs. None "
     "chosen: the soundtrack folder in the game's own folder.",
     "Sua própria música, tocada no lugar da música da placa enquanto o recurso Trilha sonora personalizada estiver "
     "ligado: uma pasta de músicas toca como playlist, ou arquivos com os nomes do songs.txt que o jogo escreve ali "
     "substituem essas músicas. Nenhuma escolhida: a pasta soundtrack na pasta do próprio jogo.",
     "Tu propia música, en lugar de la música de la placa mientras la función Banda sonora personalizada esté "
     "activada: una carpeta de música suena como lista de reproducción, o los archivos con los nombres del songs.txt "
     "que el juego escribe allí sustituyen esas canciones. Sin elegir: la carpeta soundtrack en la carpeta del "
     "propio juego.",
     "カスタムサウンドトラック機能がオンのとき、基板の音楽の代わりに自分の音楽を再生します。音楽のフォルダーは"
     "プレイリストとして再生され、ゲームがそこに書き出すsongs.txtの名前を付けたファイルはその曲を置き換えます。"
     "未選択の場合：ゲームのフォルダー内のsoundtrackフォルダー。",
     "Votre propre musique, jouée à la place de celle de la borne tant que la fonction Bande-son personnalisée est "
     "active : un dossier de musique est joué comme une liste de lecture, ou des fichiers nommés comme dans le "
     "songs.txt que le jeu y écrit remplacent ces morceaux. Aucun choisi : le dossier soundtrack dans le dossier du "
     "jeu."},
    {"Pure plays the game exactly as it was in the arcade. Enhanced turns on the improvements; or pick your own.",
     "Puro joga exatamente como no arcade. Melhorado liga as melhorias; ou escolha as suas.",
     "Puro juega exactamente como en el arcade. Mejorado activa las mejoras; o elige las tuyas.",
     "ピュアはアーケード版そのままです。拡張は改良をオンにします。自分で選ぶこともできます。",
     "Pur joue exactement comme en arcade. Amélioré active les améliorations ; ou faites votre choix."},
    {"Pure: as in the arcade", "Puro: como no arcade", "Puro: como en el arcade", "ピュア：アーケード版",
     "Pur : comme en arcade"},
    {"Choose your own brmark.zip ROM set. The launcher reads it without changing it. Esc or F1 opens the in-game menu.",
     "Escolha a sua própria ROM brmark.zip. O launcher lê a ROM sem alterá-la. Esc ou F1 abre o menu do jogo.",
     "Elige tu propia ROM brmark.zip. El lanzador la lee sin modificarla. Esc o F1 abre el menú del juego.",
     "自分のbrmark.zip ROMを選んでください。ランチャーは読み込むだけで変更しません。ゲーム中はEscかF1でメニューを開きます。",
     "Choisissez votre propre ROM brmark.zip. Le lanceur la lit sans la modifier. Échap ou F1 ouvre le menu du jeu."},
    {"No ROM chosen. Choose brmark.zip.", "Nenhuma ROM selecionada. Escolha brmark.zip.",
     "Ninguna ROM seleccionada. Elige brmark.zip.", "ROMが未選択です。brmark.zipを選んでください。",
     "Aucune ROM sélectionnée. Choisissez brmark.zip."},
    {"Choose…", "Escolher…", "Elegir…", "選択…", "Choisir…"},
    {"Choose folder…", "Escolher pasta…", "Elegir carpeta…", "フォルダーを選択…", "Choisir un dossier…"},
    {"Play", "Jogar", "Jugar", "プレイ", "Jouer"},
    {"Play###play", "Jogar###play", "Jugar###play", "プレイ###play", "Jouer###play"},
    {"Playing…###play", "Jogando…###play", "Jugando…###play", "プレイ中…###play", "En cours…###play"},
    {"Playing…", "Jogando…", "Jugando…", "プレイ中…", "En cours…"},
    {"Checking…", "Verificando…", "Comprobando…", "確認中…", "Vérification…"},
    {"Interface language", "Idioma da interface", "Idioma de la interfaz", "表示言語", "Langue de l'interface"},
    {"Changes the launcher and game menus.", "Muda o launcher e os menus do jogo.",
     "Cambia el lanzador y los menús del juego.", "ランチャーとゲームメニューの言語を変えます。",
     "Change le lanceur et les menus du jeu."},
    {"The keyboard always works. Gamepads show up here when connected; press buttons and move the sticks to check "
     "they work.",
     "O teclado sempre funciona. Os controles aparecem aqui quando conectados; aperte botões e mova os direcionais "
     "para testar.",
     "El teclado siempre funciona. Los mandos aparecen aquí al conectarlos; pulsa botones y mueve los sticks para "
     "comprobarlos.",
     "キーボードは常に使えます。ゲームパッドは接続するとここに表示されます。ボタンを押したりスティックを動かしたりして"
     "確認してください。",
     "Le clavier fonctionne toujours. Les manettes apparaissent ici une fois branchées ; appuyez sur les boutons et "
     "bougez les sticks pour les vérifier."},
    {"CONNECTED", "CONECTADOS", "CONECTADOS", "接続中", "CONNECTÉES"},
    {"No controllers connected", "Nenhum controle conectado", "No hay mandos conectados",
     "コントローラーが接続されていません", "Aucune manette branchée"},
    {"TEST", "TESTE", "PRUEBA", "テスト", "TEST"},
    {"Test", "Testar", "Probar", "テスト", "Tester"},
    {"Testing", "Testando", "Probando", "テスト中", "Test en cours"},
    {"BUTTONS", "BOTÕES", "BOTONES", "ボタン", "BOUTONS"},
    {"Buttons", "Botões", "Botones", "ボタン", "Boutons"},
    {"Sticks", "Direcionais", "Sticks", "スティック", "Sticks"},
    {"(press any button)", "(aperte qualquer botão)", "(pulsa cualquier botón)", "（いずれかのボタンを押してください）",
     "(appuyez sur un bouton)"},
    {"3 punches", "3 socos", "3 puñetazos", "パンチ3つ同時", "3 poings"},
    {"3 kicks", "3 chutes", "3 patadas", "キック3つ同時", "3 pieds"},
    {"Keyboard", "Teclado", "Teclado", "キーボード", "Clavier"},
    {"Gamepad", "Controle", "Mando", "ゲームパッド", "Manette"},
    {"Player 1", "Jogador 1", "Jugador 1", "プレイヤー1", "Joueur 1"},
    {"Player 2", "Jogador 2", "Jugador 2", "プレイヤー2", "Joueur 2"},
    {"Controller 1", "Controle 1", "Mando 1", "コントローラー1", "Manette 1"},
    {"Controller 2", "Controle 2", "Mando 2", "コントローラー2", "Manette 2"},
    {"Back to the usual layout", "Voltar ao layout padrão", "Volver a la disposición habitual", "標準の配置に戻す",
     "Revenir à la disposition habituelle"},
    {"The keyboard and the first gamepad. Click a button here, then press the key or the gamepad button for it.",
     "O teclado e o primeiro controle. Clique num botão aqui e depois aperte a tecla ou o botão do controle para ele.",
     "El teclado y el primer mando. Haz clic en un botón aquí y luego pulsa la tecla o el botón del mando para él.",
     "キーボードと1台目のゲームパッド。ここでボタンをクリックし、割り当てるキーかゲームパッドのボタンを押してください。",
     "Le clavier et la première manette. Cliquez ici sur un bouton, puis appuyez sur la touche ou le bouton de "
     "manette voulu."},
    {"The keyboard and the second gamepad. Click a button here, then press the key or the gamepad button for it.",
     "O teclado e o segundo controle. Clique num botão aqui e depois aperte a tecla ou o botão do controle para ele.",
     "El teclado y el segundo mando. Haz clic en un botón aquí y luego pulsa la tecla o el botón del mando para él.",
     "キーボードと2台目のゲームパッド。ここでボタンをクリックし、割り当てるキーかゲームパッドのボタンを押してください。",
     "Le clavier et la deuxième manette. Cliquez ici sur un bouton, puis appuyez sur la touche ou le bouton de "
     "manette voulu."},
    {"Press a button...", "Pressione um botão...", "Pulsa un botón...", "ボタンを押してください…",
     "Appuyez sur un bouton…"},
    {"Press a key...", "Pressione uma tecla...", "Pulsa una tecla...", "キーを押してください…", "Appuyez sur une touche…"},
    {"Search features", "Buscar recursos", "Buscar funciones", "機能を検索", "Rechercher des fonctions"},
    {"Enhanced: recommended", "Melhorado: recomendado", "Mejorado: recomendado", "拡張：おすすめ",
     "Amélioré : recommandé"},
    {"Custom", "Personalizado", "Personalizado", "カスタム", "Personnalisé"},
    {"Cancel", "Cancelar", "Cancelar", "キャンセル", "Annuler"},
    {"Use this folder", "Usar esta pasta", "Usar esta carpeta", "このフォルダーを使う", "Utiliser ce dossier"},
    {"Clear", "Limpar", "Borrar", "クリア", "Effacer"},
    // Lines with parts put in: each "{n}" stands for the part given n-th in
    // the English line; a form that says more comes before a shorter one it
    // would also match.
    {"Your change was not saved ({1}).", "Sua alteração não foi salva ({1}).", "Tu cambio no se ha guardado ({1}).",
     "変更は保存されませんでした（{1}）。", "Votre modification n'a pas été enregistrée ({1})."},
    {"Changes are kept for this session only ({1}).", "As alterações valem só para esta sessão ({1}).",
     "Los cambios solo se conservan durante esta sesión ({1}).", "変更はこのセッションの間だけ保持されます（{1}）。",
     "Les modifications ne sont conservées que pour cette session ({1})."},
    {"Your changes for this session only were not kept: {1} can be read again, and the page shows what it holds.",
     "Suas alterações feitas só para esta sessão não foram mantidas: {1} pode ser lido de novo, e a página mostra o "
     "que ele contém.",
     "Tus cambios de esta sesión no se han conservado: {1} se puede leer de nuevo y la página muestra lo que "
     "contiene.",
     "このセッションだけの変更は保持されませんでした。{1} を再び読み込めるようになったため、その内容を表示しています。",
     "Vos modifications pour cette session n'ont pas été conservées : {1} peut de nouveau être lu, et la page "
     "affiche ce qu'il contient."},
    {"The game was stopped by signal {1} ({2}). Its output is in {3}.",
     "O jogo foi interrompido pelo sinal {1} ({2}). A saída dele está em {3}.",
     "El juego se detuvo por la señal {1} ({2}). Su salida está en {3}.",
     "ゲームはシグナル{1}（{2}）で停止しました。出力は {3} にあります。",
     "Le jeu a été arrêté par le signal {1} ({2}). Sa sortie se trouve dans {3}."},
    {"The game was stopped by signal {1} ({2}). Its output could not be kept ({3}).",
     "O jogo foi interrompido pelo sinal {1} ({2}). A saída dele não pôde ser guardada ({3}).",
     "El juego se detuvo por la señal {1} ({2}). Su salida no se pudo guardar ({3}).",
     "ゲームはシグナル{1}（{2}）で停止しました。出力を保存できませんでした（{3}）。",
     "Le jeu a été arrêté par le signal {1} ({2}). Sa sortie n'a pas pu être conservée ({3})."},
    {"The game was stopped by signal {1} ({2}).", "O jogo foi interrompido pelo sinal {1} ({2}).",
     "El juego se detuvo por la señal {1} ({2}).", "ゲームはシグナル{1}（{2}）で停止しました。",
     "Le jeu a été arrêté par le signal {1} ({2})."},
    {"The game stopped with code {1}.", "O jogo terminou com o código {1}.", "El juego terminó con el código {1}.",
     "ゲームはコード{1}で終了しました。", "Le jeu s'est terminé avec le code {1}."},
    {"The game's output could not be kept ({1}).", "A saída do jogo não pôde ser guardada ({1}).",
     "La salida del juego no se pudo guardar ({1}).", "ゲームの出力を保存できませんでした（{1}）。",
     "La sortie du jeu n'a pas pu être conservée ({1})."},
    {"The game could not be started: {1} is a folder, not a program.",
     "Não foi possível iniciar o jogo: {1} é uma pasta, não um programa.",
     "No se pudo iniciar el juego: {1} es una carpeta, no un programa.",
     "ゲームを起動できませんでした：{1} はフォルダーで、プログラムではありません。",
     "Le jeu n'a pas pu être lancé : {1} est un dossier, pas un programme."},
    {"The game could not be started: {1}.", "Não foi possível iniciar o jogo: {1}.",
     "No se pudo iniciar el juego: {1}.", "ゲームを起動できませんでした：{1}。", "Le jeu n'a pas pu être lancé : {1}."},
    {"The game is already running.", "O jogo já está em execução.", "El juego ya se está ejecutando.",
     "ゲームはすでに実行中です。", "Le jeu est déjà lancé."},
    {"The game program wasn't found next to the launcher.",
     "O programa do jogo não foi encontrado ao lado do launcher.",
     "No se encontró el programa del juego junto al lanzador.",
     "ランチャーと同じ場所にゲーム本体が見つかりませんでした。",
     "Le programme du jeu est introuvable à côté du lanceur."},
    {"The game program could not be run: {1} is a folder, not a program.",
     "Não foi possível executar o programa do jogo: {1} é uma pasta, não um programa.",
     "No se pudo ejecutar el programa del juego: {1} es una carpeta, no un programa.",
     "ゲーム本体を実行できませんでした：{1} はフォルダーで、プログラムではありません。",
     "Le programme du jeu n'a pas pu être exécuté : {1} est un dossier, pas un programme."},
    {"The game program could not be run: {1}.", "Não foi possível executar o programa do jogo: {1}.",
     "No se pudo ejecutar el programa del juego: {1}.", "ゲーム本体を実行できませんでした：{1}。",
     "Le programme du jeu n'a pas pu être exécuté : {1}."},
    {"The game program was stopped by signal {1} ({2}) while listing its features.",
     "O programa do jogo foi interrompido pelo sinal {1} ({2}) ao listar seus recursos.",
     "El programa del juego se detuvo por la señal {1} ({2}) al enumerar sus funciones.",
     "ゲーム本体は機能の一覧を出す途中でシグナル{1}（{2}）により停止しました。",
     "Le programme du jeu a été arrêté par le signal {1} ({2}) pendant qu'il listait ses fonctions."},
    {"The game program ended with code {1} while listing its features.",
     "O programa do jogo terminou com o código {1} ao listar seus recursos.",
     "El programa del juego terminó con el código {1} al enumerar sus funciones.",
     "ゲーム本体は機能の一覧を出す途中でコード{1}で終了しました。",
     "Le programme du jeu s'est terminé avec le code {1} pendant qu'il listait ses fonctions."},
    {"The game program did not list its features within {1} seconds and was stopped.",
     "O programa do jogo não listou seus recursos em {1} segundos e foi interrompido.",
     "El programa del juego no enumeró sus funciones en {1} segundos y fue detenido.",
     "ゲーム本体が{1}秒以内に機能の一覧を出さなかったため、停止しました。",
     "Le programme du jeu n'a pas listé ses fonctions en {1} secondes et a été arrêté."},
    {"The game program's feature list was longer than {1} MB and was not used.",
     "A lista de recursos do programa do jogo passou de {1} MB e não foi usada.",
     "La lista de funciones del programa del juego superaba {1} MB y no se usó.",
     "ゲーム本体の機能一覧が{1} MBを超えていたため、使用しませんでした。",
     "La liste des fonctions du programme du jeu dépassait {1} Mo et n'a pas été utilisée."},
    {"Asking the game program for its features…", "Pedindo ao programa do jogo a lista de recursos…",
     "Pidiendo al programa del juego sus funciones…", "ゲーム本体に機能の一覧を問い合わせています…",
     "Demande de ses fonctions au programme du jeu…"},
    {"No optional features yet.", "Ainda não há recursos opcionais.", "Todavía no hay funciones opcionales.",
     "オプション機能はまだありません。", "Aucune fonction optionnelle pour l'instant."},
    {"It isn't there any more.", "Ela não está mais lá.", "Ya no está ahí.", "もうその場所にありません。",
     "Elle n'y est plus."},
    {"Not usable: {1}. This port needs the set brmark (Brawlmark). Other versions and regions of the game will not "
     "work.",
     "Não utilizável: {1}. Este port precisa do conjunto brmark (Brawlmark). Outras versões e regiões do jogo não "
     "funcionam.",
     "No se puede usar: {1}. Este port necesita el conjunto brmark (Brawlmark). Otras versiones y regiones del "
     "juego no funcionarán.",
     "使用できません：{1}。この移植版にはセットbrmark（Brawlmark）が必要です。ほかのバージョンや地域版では動きません。",
     "Inutilisable : {1}. Ce portage a besoin du jeu de ROM brmark (Brawlmark). Les autres versions et régions du "
     "jeu ne fonctionneront pas."},
    {"Not chosen (launcher.ini cannot hold a line break or another control character): {1}",
     "Não escolhido (o launcher.ini não pode guardar uma quebra de linha nem outro caractere de controle): {1}",
     "No elegido (launcher.ini no puede guardar un salto de línea ni otro carácter de control): {1}",
     "選択されませんでした（launcher.ini には改行やその他の制御文字を保存できません）：{1}",
     "Non choisi (launcher.ini ne peut pas contenir de saut de ligne ni d'autre caractère de contrôle) : {1}"},
    {"Not chosen (launcher.ini cannot hold a blank at the start or end of a path): {1}",
     "Não escolhido (o launcher.ini não pode guardar um espaço no início ou no fim de um caminho): {1}",
     "No elegido (launcher.ini no puede guardar un espacio al principio o al final de una ruta): {1}",
     "選択されませんでした（launcher.ini にはパスの先頭や末尾の空白を保存できません）：{1}",
     "Non choisi (launcher.ini ne peut pas contenir d'espace au début ou à la fin d'un chemin) : {1}"},
    {"Features left out of the game program's list: {1}. Their key or text holds a line break or another control "
     "character, or settings.ini cannot hold their key.",
     "Recursos deixados de fora da lista do programa do jogo: {1}. A chave ou o texto deles contém uma quebra de "
     "linha ou outro caractere de controle, ou o settings.ini não pode guardar a chave deles.",
     "Funciones omitidas de la lista del programa del juego: {1}. Su clave o su texto contiene un salto de línea u "
     "otro carácter de control, o settings.ini no puede guardar su clave.",
     "ゲーム本体の一覧から除外した機能：{1}。キーかテキストに改行やその他の制御文字が含まれているか、settings.ini "
     "に保存できないキーです。",
     "Fonctions écartées de la liste du programme du jeu : {1}. Leur clé ou leur texte contient un saut de ligne ou "
     "un autre caractère de contrôle, ou settings.ini ne peut pas contenir leur clé."},
    {"The game isn't set up yet. Open the launcher (without --play) once to choose your ROM set.",
     "O jogo ainda não está configurado. Abra o launcher (sem --play) uma vez para escolher a sua ROM.",
     "El juego aún no está configurado. Abre el lanzador (sin --play) una vez para elegir tu ROM.",
     "ゲームはまだ設定されていません。ROMを選ぶため、一度ランチャーを（--playなしで）開いてください。",
     "Le jeu n'est pas encore configuré. Ouvrez le lanceur (sans --play) une fois pour choisir votre ROM."},
}};
// clang-format on

// A form of the table cut at its marks: the text before the first mark,
// between marks and after the last, and each mark's number.
struct Form {
    // An index into kWords rather than a text: the match is made against the English column, and
    // localize then takes the column of the current language from the same row.
    size_t row = 0;
    // One more than there are marks: literals[i] stands before marks[i], and the last one follows
    // the last mark. One of them is empty when a mark opens or closes the line. The views point
    // into the table's string constants, which live as long as the program.
    std::vector<std::string_view> literals;
    // The digits as written, in the order the English line shows them. parts_of yields its parts
    // in this same order, and that is how filled knows which number a part belongs to.
    std::vector<int> marks;
};

// The marks "{1}" to "{9}" of a text, in the order they stand.
std::vector<std::pair<size_t, int>> marks_of(std::string_view text) {
    // Each pair is the byte offset of the opening brace and the digit behind it. "The game was
    // stopped by signal {1} ({2})." gives (31, 1) and (36, 2).
    std::vector<std::pair<size_t, int>> found;
    // A brace that does not open a full mark is passed over as ordinary text, and the search goes
    // on one byte later. Working in bytes is fine for the translations as well: in UTF-8 the bytes
    // of a brace or a digit never occur inside a longer character.
    for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
        if (at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' && text[at + 2] == '}')
            found.emplace_back(at, text[at + 1] - '0');
    return found;
}

// Built on the first call and kept from then on; the language plays no part in it, so a change of
// language needs no rebuild. The forms stay in the order of the table, which localize relies on to
// try a longer form before a shorter one.
const std::vector<Form>& forms() {
    static const std::vector<Form> all = [] {
        std::vector<Form> out;
        for (size_t r = 0; r < kWords.size(); ++r) {
            const std::string_view english = kWords[r][0];
            const auto marks = marks_of(english);
            // A row without marks is found by localize's plain comparison. Leaving it out also
            // gives parts_of what it counts on: at least two literals, so that the first and the
            // last are separate entries.
            if (marks.empty()) continue;
            Form form;
            form.row = r;
            size_t from = 0;
            // For "Your change was not saved ({1})." the mark is at 27: the first literal is the
            // 27 bytes before it, from moves to 30, and the rest, ").", becomes the last literal
            // after the loop.
            for (const auto& [at, number] : marks) {
                form.literals.push_back(english.substr(from, at - from));
                form.marks.push_back(number);
                // A mark is three bytes long, as marks_of accepts one digit only; filled steps
                // over marks by the same count.
                from = at + 3;
            }
            // Added even when nothing follows the last mark, as in the rows that end in ": {1}".
            // The empty literal then matches the end of any text, and the last part runs to the
            // end of the line.
            form.literals.push_back(english.substr(from));
            out.push_back(std::move(form));
        }
        return out;
    }();
    return all;
}

// The parts a text puts into a form's marks, when it is that form filled
// in; every part holds something, and a literal found twice is taken where
// it first stands.
bool parts_of(const Form& form, std::string_view text, std::vector<std::string_view>& parts) {
    // localize hands the same vector to one form after another, and a form that fails halfway
    // leaves parts behind. The contents mean something only after a return of true.
    parts.clear();
    // substr shortens its result when the text is shorter than the literal, so a short text
    // compares unequal here instead of throwing.
    if (text.substr(0, form.literals.front().size()) != form.literals.front()) return false;
    // From here on, at is where the current part begins, just behind the literal matched last.
    size_t at = form.literals.front().size();
    // Only the literals between two marks are searched for; the first is fixed to the start of the
    // text and the last to its end. With a single mark the loop does not run at all.
    for (size_t i = 1; i + 1 < form.literals.size(); ++i) {
        // Searching from at + 1 leaves at least one byte for the part. Two marks side by side
        // would have an empty literal between them, found at once, and the first part would get a
        // single byte; a row therefore needs some text between its marks.
        const size_t next = text.find(form.literals[i], at + 1);
        if (next == std::string_view::npos) return false;
        // With "The game was stopped by signal 9 (Killed)." and the form ending in "({2}).", at is
        // 31 and " (" is found at 32. The part is "9", and at moves to 34, the start of "Killed".
        parts.push_back(text.substr(at, next - at));
        at = next + form.literals[i].size();
    }
    const std::string_view last = form.literals.back();
    // The length test has to come first: it makes sure the last part has at least one byte and
    // does not overlap the closing literal, and it keeps the subtraction in the second test from
    // wrapping below zero.
    if (text.size() < at + 1 + last.size() || text.substr(text.size() - last.size()) != last) return false;
    // The last literal is taken at the end of the text and not where it first stands, so a part
    // may contain it. A path with dots in "The game could not be started: {1}." is kept whole, and
    // only the final full stop is cut off.
    parts.push_back(text.substr(at, text.size() - last.size() - at));
    return true;
}

// A translated form with its marks replaced by the parts they number.
std::string filled(std::string_view form, const std::vector<int>& numbers, const std::vector<std::string_view>& parts) {
    // numbers and parts run side by side: parts[i] is what the English line had at the mark
    // numbered numbers[i]. Both come from one successful parts_of call on one form, and so have
    // the same length.
    std::string out;
    size_t from = 0;
    // The marks are looked up again in the translation, because its offsets differ from the
    // English ones and a language may need the parts in another order.
    for (const auto& [at, number] : marks_of(form)) {
        out.append(form.substr(from, at - from));
        // Matching goes by number and not by position. A number used twice in a translation puts
        // the part in twice, one left out drops the part, and one the English line does not have
        // adds nothing, so a translator's slip in a digit shows only as missing text.
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] == number) out.append(parts[i]);
        from = at + 3;
    }
    // The text behind the last mark, or the whole translation when it has no marks.
    out.append(form.substr(from));
    return out;
}

}  // namespace

// A view of the table itself, without a copy, valid for the life of the program. Its length is
// part of the type, so kLauncherWordRows has to follow the rows: one row too many does not
// compile, and one too few leaves a blank row at the end.
std::span<const WordRow, kLauncherWordRows> localize_words() { return kWords; }

// The text must match to the byte, capitals and punctuation included, which is why "Game" and
// "GAME" have separate rows and why three dots do not match "…". The result is a string of its
// own, so a caller that passes on its c_str() has to keep the string alive meanwhile.
std::string localize(const char* text) {
    if (!text) return {};
    const int lang = language();
    // Language 0 is English, the column of the keys, so the text is its own translation and no
    // table is searched.
    if (lang == 0) return text;
    // parts_of returns views into this string, so it has to stay unchanged until filled has copied
    // the parts into its result.
    const std::string key = text;
    // The game menu's table first, so both programs show one word for one
    // text; a row whose translation equals the key falls through.
    std::string found = port::Localize(key, lang);
    // Getting the key back is taken as no translation found, and the launcher's own rows are tried
    // next.
    if (found != key) return found;
    // The first row with this key wins, and its text is returned even where it equals the English,
    // as "Sticks" does in Spanish. The column is not checked here: language() has to stay within
    // the five texts of a row, 0 to 4. In the rows with "###play", Dear ImGui takes the widget's
    // identity from that suffix, so it has to be the same in each column for the button to stay
    // the same one when its label changes.
    for (const WordRow& row : kWords)
        if (std::strcmp(row[0], text) == 0) return row[size_t(lang)];
    // A line made of a form and its parts: the parts (paths, numbers, the
    // system's words) stay as they are.
    std::vector<std::string_view> parts;
    // The first form that fits is used, so the order of the rows decides. "The game could not be
    // started: /opt/x is a folder, not a program." also fits the shorter "The game could not be
    // started: {1}."; were that row first, half the sentence would be taken as the part and stay
    // English. A simple case: in language 1, "The game stopped with code 3." gives the part "3"
    // and becomes "O jogo terminou com o código 3."
    for (const Form& form : forms())
        if (parts_of(form, key, parts)) return filled(kWords[form.row][size_t(lang)], form.marks, parts);
    // Nothing fits, so the English is shown. Names and other texts that are not in the tables can
    // therefore be passed through localize and come out unchanged.
    return key;
}

}  // namespace ui
